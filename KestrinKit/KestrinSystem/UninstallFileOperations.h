#pragma once

#include <QString>

#include <functional>
#include <system_error>

namespace kestrin {

// The file-system effects of an uninstall. The defaults are the live behaviour; tests put
// recording or failing ones in their place. Any thread.
struct UninstallFileOperations {
    // True also for a symbolic link whose target is gone.
    std::function<bool(const QString& path)> exists = &existsLive;
    std::function<qint64(const QString& path)> size = &diskSize;
    // A folder goes with everything in it; symbolic links are removed, never followed.
    std::function<std::error_code(const QString& path)> remove = &removeLive;
    // Succeeds only for an empty folder.
    std::function<bool(const QString& path)> removeEmptyDirectory = &removeEmptyDirectoryLive;

    // Bytes allocated on disk for a file, or for the files of a folder tree (the folders
    // themselves count nothing); links are not followed. 0 when nothing can be read.
    static qint64 diskSize(const QString& path);

    static bool existsLive(const QString& path);
    static std::error_code removeLive(const QString& path);
    static bool removeEmptyDirectoryLive(const QString& path);
};

} // namespace kestrin
