#pragma once

#include "KestrinKit/AppInfo.h"

#include <QString>

#include <optional>

namespace tarnwick {

// Where the application keeps its files. The inputs are read once from the environment by
// current(); every path is derived from them, so tests can build one from plain values.
struct AppFolders {
    QString dataHome; // $XDG_DATA_HOME, else ~/.local/share
    QString cacheHome; // $XDG_CACHE_HOME, else ~/.cache
    // $XDG_RUNTIME_DIR; empty when unset, not absolute, or not a folder of this user that
    // nobody else may enter
    QString runtimeDirectory;
    QString picturesDirectory; // $XDG_PICTURES_DIR, else the user-dirs entry, else ~/Pictures
    uint userId = 0;
    QString bundleIdentifier;

    static AppFolders current(const kestrin::AppInfo& info = kestrin::AppInfo::main());

    // "quillmere Dev" when the bundle identifier ends in ".dev" (case-sensitive), else "quillmere".
    QString applicationFolderName() const;
    // dataHome + "/" + applicationFolderName(); the uninstaller removes it as a whole.
    QString applicationFolder() const;
    // applicationFolder() + "/History": one folder per month, one per capture inside.
    QString historyRoot() const;
    // applicationFolder() + "/Recordings in progress", beside the history.
    QString recordingsInProgress() const;

    // A folder of this user alone (mode 0700): runtimeDirectory + "/quillmere", or, without a
    // runtime directory, cacheFolder(), which lies in the user's home where nobody else can
    // make it first.
    QString temporaryRoot() const;
    // cacheHome + "/" + applicationFolderName(): kept on the disk, not in memory as the runtime
    // folder is, because copies of movies go there too.
    QString cacheFolder() const;
    // cacheFolder() + "/Shared Captures": the copies handed to other programs.
    QString sharedCaptures() const;
    // Creates cacheFolder() and sharedCaptures() (mode 0700) when missing and answers the
    // latter; nothing when either is not a real folder owned by this user with no access
    // for others (someone else made it first, or it is a symbolic link).
    std::optional<QString> makeSharedCaptures() const;
    // Creates the folder (mode 0700, and its missing parents) unless it is there; true when it
    // is a real folder owned by this user. One open to others is narrowed to 0700.
    static bool makePrivateFolder(const QString& path);

    // picturesDirectory + "/Screenshots"; created by whoever first saves a capture there.
    QString defaultSaveFolder() const;

    bool operator==(const AppFolders&) const = default;
};

} // namespace tarnwick
