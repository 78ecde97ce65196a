#pragma once

#include "Tarnwick/Platform/System/AppLog.h"

#include <QIcon>
#include <QString>

#include <source_location>

namespace tarnwick {

// How a user action reports that it failed: one error line in the log (reported as the
// error's policy says) and a warning toast, or only a beep when there are no words for the
// user. Main thread.
class Feedback {
public:
    Feedback() = delete;

    static inline const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");

    // `action` names what was tried ("Save As"); the log line is "[<category>] <action>
    // failed: <error>". An empty message only beeps.
    template <typename E>
    static void failed(const QString& action, const E& error, const AppLog& log, const QString& message = {},
                       const QString& detail = {}, std::source_location where = std::source_location::current())
    {
        log.error(action + QStringLiteral(" failed: ") + AppLog::describe(error), AppLog::reportPolicy(error), where);
        tell(message, detail);
    }

    // The warning sign: the desktop theme's, else our own glyph.
    static QIcon warningIcon();

private:
    static void tell(const QString& message, const QString& detail);
};

} // namespace tarnwick
