#pragma once

#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QString>
#include <QStringList>

#include <mutex>

// Collects the lines logged while it lives ("LEVEL message"), then gives the log its
// previous breadcrumb sink back.
class CapturedLog {
public:
    CapturedLog()
    {
        m_previous = kestrin::Log::setBreadcrumbSink([this](const QString& level, const QString& message) {
            std::lock_guard lock(m_mutex);
            m_lines.append(level + QLatin1Char(' ') + message);
        });
    }
    ~CapturedLog() { kestrin::Log::setBreadcrumbSink(std::move(m_previous)); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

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
