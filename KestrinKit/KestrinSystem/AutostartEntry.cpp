/*
 * Keeps one desktop entry file: writes it, reads its state back and deletes it. The program path
 * passes through two layers of escaping on its way into the file, the Exec quoting first and the
 * general string escapes over it. Reading goes line by line and looks for the Hidden key of the
 * main group. The object holds just the path, so a query goes to the disk afresh and sees what
 * others changed there.
 */
#include "KestrinKit/KestrinSystem/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestrin {

namespace {

PlatformError fileError(QFileDevice::FileError error)
{
    return PlatformError{QStringLiteral("QFileDevice"), qint64(error), std::nullopt};
}

// Inside a quoted Exec argument, these four are taken literally only after a backslash.
bool needsBackslashInQuotes(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// With the escapes of escapedValue on top, /opt/a$b 5% first becomes "/opt/a\$b 5%%" and then
// "/opt/a\\$b 5%%" in the file. A reader undoes the layers in the opposite order, so they must not
// be swapped.
QString quotedArgument(const QString& argument)
{
    QString quoted(QLatin1Char('"'));
    for (const QChar c : argument) {
        if (c == QLatin1Char('%')) {
            // A single % would start a field code.
            quoted += QLatin1String("%%");
            continue;
        }
        if (needsBackslashInQuotes(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// The general escapes of every string value, applied over the Exec quoting.
QString escapedValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            value += QLatin1String("\\r");
        else
            value += c;
    }
    return value;
}

bool isGroupHeader(const QByteArray& line)
{
    return line.startsWith('[');
}

} // namespace

QString AutostartEntry::standardFilePath(const AppInfo& info)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + info.bundleIdentifier + QStringLiteral(".desktop");
}

AutostartEntry::AutostartEntry(QString filePath) : m_filePath(std::move(filePath)) { }

bool AutostartEntry::isEnabled() const
{
    QFile file(m_filePath);
    // A folder of that name or a file that cannot be read counts as not enabled.
    if (!QFileInfo(m_filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return !isHidden(file.readAll());
}

std::optional<PlatformError> AutostartEntry::write(const QString& program, const QString& name) const
{
    // The result is not looked at: without the folder, the open below fails and its error is
    // returned.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(file.error());
    const QString contents = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapedValue(name)
        + QStringLiteral("\nExec=") + execValue(program) + QStringLiteral("\nTerminal=false\n");
    file.write(contents.toUtf8());
    // QSaveFile remembers a failed write and commit then refuses, so this covers the write above
    // too. On failure the former file stays as it was.
    if (!file.commit())
        return fileError(file.error());
    return std::nullopt;
}

std::optional<PlatformError> AutostartEntry::remove() const
{
    QFile file(m_filePath);
    if (!QFileInfo::exists(m_filePath) || file.remove())
        return std::nullopt;
    return fileError(file.error());
}

QString AutostartEntry::execValue(const QString& program)
{
    return escapedValue(quotedArgument(program));
}

bool AutostartEntry::isHidden(const QByteArray& contents)
{
    bool inMainGroup = false;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (isGroupHeader(line)) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // The sign's position is tested before it is used as a length. Blanks around the key are
        // dropped, so "Hidden = true" matches as well.
        if (!inMainGroup || equals < 0 || line.left(equals).trimmed() != "Hidden")
            continue;
        // The first Hidden in the group decides, and just the exact lower-case word hides: "True"
        // or "1" leave the entry enabled.
        return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

} // namespace kestrin
