#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace tarnwick {

// Names of saved captures, made from a user-editable template such as
// "Screenshot {date} at {time}". Everything here is a pure function of its arguments.
namespace FileNameTemplate {

// Sizes are counted in the bytes handed to the file system (QFile::encodeName), after every lone
// UTF-16 surrogate has become the U+FFFD it is written as.

// The longest name a Linux file system accepts, extension included.
inline constexpr qsizetype maxNameBytes = 255;
// Rendered names stay well below that, leaving room for a counter, a scale mark and an extension.
inline constexpr qsizetype maxRenderedBytes = 200;

QString defaultTemplate();

// The tokens in the order the settings window offers them.
QStringList tokens();

// The facts of one capture. `date` is a moment; every local-time token reads it in `timeZone`,
// which callers pass in (normally the system zone) so that renderings are reproducible.
struct Context {
    QDateTime date;
    QTimeZone timeZone;
    std::optional<QString> appName;
    std::optional<QString> windowTitle;
    qint64 counter = 0;
};

// The finished, sanitised name; never empty, never "." or "..", at most maxRenderedBytes long.
QString render(const QString& templateText, const Context& context);

bool usesCounter(const QString& templateText);

// base + suffix + "." + ext, or with " (2)" ... " (9999)" before the suffix, the first one
// `exists` reports as free; when all are taken, a random eight-digit tag without asking.
// The result is one plain path component of at most maxNameBytes, never "." or "..": "/" and
// control characters other than tab are taken out, and the base is shortened at a character
// when the whole would be too long.
QString uniqueFileName(const QString& base, const QString& suffix, const QString& ext,
                       const std::function<bool(const QString&)>& exists);

// The steps of render.
QString substitute(const QString& templateText, const QHash<QString, QString>& values);
QString sanitize(const QString& name);
// The longest run of whole characters from the start whose size is at most maxBytes.
QString prefix(const QString& text, qsizetype maxBytes);

} // namespace FileNameTemplate

} // namespace tarnwick
