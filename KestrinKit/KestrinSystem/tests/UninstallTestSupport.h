/*
 * Gives the uninstall tests a set of paths under one home folder and an operations table that
 * notes what the uninstaller does. AppPlaces derives its paths from a single HomeFolders value and
 * turns them into a configuration. RecordingOperations builds callbacks that, apart from the
 * exists and size queries, add to one mutex-guarded list, so steps from different threads can be
 * compared by position. Its flags are read when a callback runs, so a test may change them after
 * taking the table.
 */
#pragma once

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/HomeFolders.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <memory>
#include <mutex>

// The places the application writes, below the test's fresh home.
struct AppPlaces {
    // Must stay first: the paths below are initialized from it in declaration order.
    kestrin::HomeFolders home = kestrin::HomeFolders::current();
    QString data = home.data + QStringLiteral("/quillmere");
    QString cache = home.cache + QStringLiteral("/quillmere");
    QString defaults = home.config + QStringLiteral("/quillmere/defaults.json");
    QString log = home.state + QStringLiteral("/Brackwen");
    QString crashes = home.cache + QStringLiteral("/kestrin-crashes/Brackwen");
    // Only this file belongs to the application; the autostart folder is shared with others.
    QString autostart = home.config + QStringLiteral("/autostart/") + kestrin::AppInfo::main().bundleIdentifier
        + QStringLiteral(".desktop");
    // Needs defaults to be initialized before it. Copies of AppPlaces share this one object.
    std::shared_ptr<kestrin::UserDefaults> settings = std::make_shared<kestrin::UserDefaults>(defaults);

    // The result holds a bare pointer to settings, so its defaults may be used only while this
    // object or a copy of it lives.
    kestrin::Uninstaller::Configuration configuration() const
    {
        kestrin::Uninstaller::Configuration configuration;
        configuration.appName = QStringLiteral("Brackwen");
        configuration.bundleID = kestrin::AppInfo::main().bundleIdentifier;
        configuration.dataFolders = {data};
        configuration.dataDescription = QStringLiteral("your capture history and editor projects");
        configuration.keepsNote = QStringLiteral("Screenshots and recordings you saved to your folders stay.");
        configuration.cacheFolders = {cache};
        configuration.defaults = settings.get();
        return configuration;
    }
};

// Makes the parent folders first, since QFile creates only the file itself. Earlier contents are
// replaced.
inline void writeFile(const QString& path, const QByteArray& contents = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

// QFileInfo::exists() follows links and is false for one whose target is gone, so such a link is
// looked for separately.
inline bool isThere(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Operations that write down every call in order ("remove <path>") and fail where told.
// The file operations act on the real files unless `touchFiles` is false.
class RecordingOperations {
public:
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Public so that the fixture can put its own events, such as the farewell, into the same
    // order.
    void record(const QString& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls << call;
    }

    // Matched against the exact path given to remove: to fail a folder, name the folder and not a
    // file in it.
    QSet<QString> failingRemovals;
    bool trashFails = false;
    bool defaultsFail = false;
    bool touchFiles = true;

    // The callbacks capture this object, so it must outlive the table and its copies.
    kestrin::UninstallOperations table()
    {
        kestrin::UninstallOperations operations;
        operations.files.exists = [this](const QString& path) {
            return touchFiles ? kestrin::UninstallFileOperations::existsLive(path) : true;
        };
        operations.files.size = [this](const QString& path) {
            return touchFiles ? kestrin::UninstallFileOperations::diskSize(path) : qint64(1000);
        };
        // Recorded before the outcome is chosen, so a failed attempt is in the list too.
        operations.files.remove = [this](const QString& path) -> std::error_code {
            record(QStringLiteral("remove ") + path);
            if (failingRemovals.contains(path))
                return std::make_error_code(std::errc::permission_denied);
            return touchFiles ? kestrin::UninstallFileOperations::removeLive(path) : std::error_code();
        };
        operations.files.removeEmptyDirectory = [this](const QString& path) {
            record(QStringLiteral("rmdir ") + path);
            return touchFiles && kestrin::UninstallFileOperations::removeEmptyDirectoryLive(path);
        };
        // Moves nothing, whatever touchFiles says; the application file need not exist.
        operations.trash = [this](const QString& path) -> std::error_code {
            record(QStringLiteral("trash ") + path);
            return trashFails ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        };
        operations.reveal = [this](const QString& path) { record(QStringLiteral("reveal ") + path); };
        operations.disableLoginItem = [this] { record(QStringLiteral("disableLoginItem")); };
        operations.stopLog = [this] {
            record(QStringLiteral("stopLog"));
            // As the real one, the lines already logged are written before anything is removed:
            // one written later would make the log file again.
            kestrin::Log::flush();
        };
        operations.shutDownReports = [this] { record(QStringLiteral("shutDownReports")); };
        // QFile::remove() also fails for a missing file. Only a file that is still there
        // afterwards is an error, so removing absent settings succeeds.
        operations.removeDefaults = [this](const QString& file) -> std::error_code {
            record(QStringLiteral("removeDefaults ") + file);
            if (defaultsFail)
                return std::make_error_code(std::errc::read_only_file_system);
            return touchFiles && !QFile::remove(file) && QFile::exists(file)
                ? std::make_error_code(std::errc::io_error)
                : std::error_code();
        };
        return operations;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};
