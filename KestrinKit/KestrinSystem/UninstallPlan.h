#pragma once

#include "KestrinKit/KestrinSystem/HomeFolders.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrin {

struct UninstallConfiguration;

// What an uninstall removes, what it keeps and how the application's own file goes.
// Pure: building a plan touches no file.
struct UninstallPlan {
    // Where the running executable lies, which decides whether it can go to the Trash.
    enum class AppLocation {
        installed, // a file of the user's: moved to the Trash
        buildTree, // inside the folder it was built in
        systemPackage, // a file of a system package: the package manager removes it
        readOnlyVolume, // on a file system mounted read-only
        protectedFolder, // in a folder the user may not change
    };

    // What start-up finds out about the executable (probe() asks the package manager, so it
    // runs off the main thread).
    struct AppFacts {
        QString file;
        QString buildDir; // the build folder the program was made in
        std::optional<QString> package; // the package that owns the file
        bool readOnlyVolume = false;
        bool folderWritable = true;

        static AppFacts probe(const QString& file, const QString& buildDir);
        bool operator==(const AppFacts&) const = default;
    };

    QString bundleID;
    HomeFolders home;
    QString appBundle; // the executable file
    AppLocation appLocation = AppLocation::installed;
    QString appOwner; // the owning package or the build folder; empty otherwise
    QStringList remove; // cleaned, each once, in plan order
    QStringList data; // the configured data folders that the rule accepts
    QStringList keep; // `data` when the user keeps it
    // The settings file, removed last; none when the data stays.
    std::optional<QString> defaultsDomain;
    QStringList keychainServices;
    bool keepsData = false;

    bool operator==(const UninstallPlan&) const = default;

    static UninstallPlan make(const UninstallConfiguration& configuration, const HomeFolders& home, const AppFacts& app,
                              bool keepData, const std::optional<QString>& logFolder, const QStringList& reporterCaches);

    // The guard that keeps an uninstall inside the application's own folders: only paths
    // strictly inside an XDG base folder, never a base itself nor one of the folders that
    // every application shares (autostart, applications, icons, mime, Trash). Paths are
    // compared exactly, as the file system does.
    static bool isRemovable(const QString& path, const HomeFolders& home);
    // The accepted paths, cleaned, each once, in their first order.
    static QStringList removable(const QStringList& paths, const HomeFolders& home);

    static AppLocation location(const AppFacts& app);
    static QString caseName(AppLocation location);
    // The autostart entry that a login item of `bundleID` is.
    static QString autostartEntry(const HomeFolders& home, const QString& bundleID);
};

} // namespace kestrin
