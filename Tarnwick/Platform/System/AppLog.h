#pragma once

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinDiagnostics/OperationCancelled.h"
#include "KestrinKit/KestrinDiagnostics/ReportPolicy.h"
#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Platform/System/LogCategory.h"

#include <QString>

#include <source_location>

namespace tarnwick {

// The text of a CaptureError in log lines; the free-form message of writeFailed is left out.
QString logDescription(const CaptureError& error);

// How feature code logs: every line is "[<category>] <message>" in the application log.
// A caller that logs a caught error passes reportPolicy(error) as the policy and
// describe(error) inside the message.
struct AppLog {
    LogCategory category = LogCategory::app;

    void info(const QString& message) const;
    void warn(const QString& message) const;
    void error(const QString& message, kestrin::ReportPolicy report,
               std::source_location where = std::source_location::current()) const;
    // To the system log only, at debug priority, under the category's name: never to the
    // file, the breadcrumbs or a report.
    void debug(const QString& message) const;

    template <typename E>
    static QString describe(const E& error)
    {
        return kestrin::Log::describe(error);
    }

    // A cancellation is never reported; the four conditions that users meet again and again
    // (no permission, no write access, a full disk, a missing save folder) once per launch;
    // every other error always.
    static kestrin::ReportPolicy reportPolicy(const CaptureError& error);
    static kestrin::ReportPolicy reportPolicy(const kestrin::OperationCancelled&) { return kestrin::ReportPolicy::never; }
    template <typename E>
    static kestrin::ReportPolicy reportPolicy(const E&)
    {
        return kestrin::ReportPolicy::always;
    }

    // The system-log identifier of debug lines: the bundle identifier, else
    // "com.fenwold.quillmere".
    static QString subsystem(const kestrin::AppInfo& info = kestrin::AppInfo::main());

    bool operator==(const AppLog&) const = default;

private:
    QString prefixed(const QString& message) const;
};

} // namespace tarnwick
