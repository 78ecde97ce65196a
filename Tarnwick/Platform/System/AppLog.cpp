/*
 * Turns feature code's log calls into calls on the shared log, adding the category. Info, warnings
 * and errors carry it as a prefix in the text; debug lines hand it to the system log as a separate
 * value, so their message stays bare.
 */
#include "Tarnwick/Platform/System/AppLog.h"

#include "KestrinKit/KestrinDiagnostics/SystemLog.h"

namespace tarnwick {

QString logDescription(const CaptureError& error)
{
    if (const auto* failed = error.as<CaptureError::CaptureFailed>())
        return QStringLiteral("CaptureError.captureFailed: ") + failed->description;
    return QStringLiteral("CaptureError.") + error.caseName();
}

void AppLog::info(const QString& message) const
{
    kestrin::Log::info(prefixed(message));
}

void AppLog::warn(const QString& message) const
{
    kestrin::Log::warn(prefixed(message));
}

// The default for where is evaluated at the call, so the location logged is the caller's and has
// to be passed on from here.
void AppLog::error(const QString& message, kestrin::ReportPolicy report, std::source_location where) const
{
    kestrin::Log::error(prefixed(message), report, where);
}

void AppLog::debug(const QString& message) const
{
    kestrin::SystemLog::send(subsystem(), rawValue(category), kestrin::SystemLog::Type::debug, message);
}

kestrin::ReportPolicy AppLog::reportPolicy(const CaptureError& error)
{
    switch (error.kind()) {
    case CaptureError::Kind::permissionDenied:
    case CaptureError::Kind::writeNotPermitted:
    case CaptureError::Kind::diskFull:
    case CaptureError::Kind::saveFolderMissing:
        return kestrin::ReportPolicy::oncePerLaunch;
    // A kind added later lands here and is always reported unless it is listed above.
    default:
        return kestrin::ReportPolicy::always;
    }
}

QString AppLog::subsystem(const kestrin::AppInfo& info)
{
    return info.bundleIdentifier.isEmpty() ? QStringLiteral("com.fenwold.quillmere") : info.bundleIdentifier;
}

QString AppLog::prefixed(const QString& message) const
{
    return QLatin1Char('[') + rawValue(category) + QStringLiteral("] ") + message;
}

} // namespace tarnwick
