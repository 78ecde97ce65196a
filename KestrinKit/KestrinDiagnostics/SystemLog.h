#pragma once

#include <QString>

namespace kestrin {

// One message to the systemd journal, or to syslog(3) when there is no journal.
class SystemLog {
public:
    SystemLog() = delete;

    enum class Type {
        debug,
        info,
        warning,
        error,
    };

    // `identifier` becomes SYSLOG_IDENTIFIER, `category` the field LOG_CATEGORY.
    static void send(const QString& identifier, const QString& category, Type type, const QString& message);
};

} // namespace kestrin
