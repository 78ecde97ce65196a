/*
 * Replaces the log's sinks with ones that store what is logged, and restores the earlier sinks on
 * destruction. One class keeps formatted lines behind a mutex; the other keeps breadcrumbs and
 * reports as separate fields, without a lock. Nested instances must end in reverse order, or a
 * sink of a destroyed object would be put back.
 */
#pragma once

#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

// Collects the lines logged while it lives ("LEVEL message"), then gives the log its
// previous breadcrumb sink back.
class CapturedLog {
public:
    CapturedLog()
    {
        // The lambda holds `this`, which is why copying is deleted. It is installed in the
        // constructor's body, when the mutex and the list already exist.
        m_previous = kestrin::Log::setBreadcrumbSink([this](const QString& level, const QString& message) {
            std::lock_guard lock(m_mutex);
            m_lines.append(level + QLatin1Char(' ') + message);
        });
    }
    ~CapturedLog() { kestrin::Log::setBreadcrumbSink(std::move(m_previous)); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // logging.
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    kestrin::Log::BreadcrumbSink m_previous;
};

// Takes the log's breadcrumb and report sinks for one test and gives the previous ones back
// afterwards.
class CapturedSinks {
public:
    struct Breadcrumb {
        QString level;
        QString message;
        // Lets a test compare whole records, or whole vectors of them, with ==.
        bool operator==(const Breadcrumb&) const = default;
    };
    struct Report {
        QString message;
        QString group;
        kestrin::ReportPolicy policy;
        bool operator==(const Report&) const = default;
    };

    CapturedSinks()
    {
        m_breadcrumbs = kestrin::Log::setBreadcrumbSink(
            [this](const QString& level, const QString& message) { breadcrumbs.push_back({level, message}); });
        m_reports = kestrin::Log::setReportSink(
            [this](const QString& message, const QString& group, kestrin::ReportPolicy policy) {
                reports.push_back({message, group, policy});
            });
    }
    ~CapturedSinks()
    {
        kestrin::Log::setBreadcrumbSink(std::move(m_breadcrumbs));
        kestrin::Log::setReportSink(std::move(m_reports));
    }
    CapturedSinks(const CapturedSinks&) = delete;
    CapturedSinks& operator=(const CapturedSinks&) = delete;

    // The texts in the order they were logged, without their levels.
    std::vector<QString> messages() const
    {
        std::vector<QString> result;
        for (const Breadcrumb& crumb : breadcrumbs)
            result.push_back(crumb.message);
        return result;
    }

    std::vector<Breadcrumb> breadcrumbs;
    std::vector<Report> reports;

private:
    kestrin::Log::BreadcrumbSink m_breadcrumbs;
    kestrin::Log::ReportSink m_reports;
};
