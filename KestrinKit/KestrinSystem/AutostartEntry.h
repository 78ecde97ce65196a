#pragma once

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/PlatformError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrin {

// The application's entry in the desktop's autostart folder, which the session starts at
// login. Enabled means the file exists and does not say Hidden=true (the desktop's way of
// switching an entry off).
class AutostartEntry {
public:
    // "$XDG_CONFIG_HOME/autostart/<bundle identifier>.desktop".
    static QString standardFilePath(const AppInfo& info = AppInfo::main());

    explicit AutostartEntry(QString filePath = standardFilePath());

    QString filePath() const { return m_filePath; }
    bool isEnabled() const;

    // Replaces the file atomically with an entry that starts `program` without arguments.
    std::optional<PlatformError> write(const QString& program, const QString& name) const;
    // Removes the file; a file that is not there is no error.
    std::optional<PlatformError> remove() const;

    // The Exec value that runs `program` as one argument, whatever characters its path holds.
    static QString execValue(const QString& program);
    // Whether the entry's [Desktop Entry] group says Hidden=true.
    static bool isHidden(const QByteArray& contents);

private:
    QString m_filePath;
};

} // namespace kestrin
