/*
 * Live file-system calls for measuring, testing and removing paths. Failures come back as a zero
 * size, false or an error code, not as exceptions, and a symbolic link is treated as itself, not
 * as its target.
 */
#include "KestrinKit/KestrinSystem/UninstallFileOperations.h"

#include <QFile>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

qint64 allocatedBytes(const std::filesystem::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return 0;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file therefore counts less than its length.
    return qint64(status.st_blocks) * 512;
}

} // namespace

qint64 UninstallFileOperations::diskSize(const QString& path)
{
    const std::filesystem::path root = nativePath(path);
    std::error_code error;
    // symlink_status() does not follow links, so a link to a folder is measured as a link and its
    // target is not walked.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, error)))
        return allocatedBytes(root);
    qint64 total = 0;
    std::filesystem::recursive_directory_iterator entry(root, std::filesystem::directory_options::skip_permission_denied,
                                                        error);
    // An error ends the walk, and the sum so far is the answer.
    for (const std::filesystem::recursive_directory_iterator end; !error && entry != end; entry.increment(error))
        total += allocatedBytes(entry->path());
    return total;
}

bool UninstallFileOperations::existsLive(const QString& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), error));
}

std::error_code UninstallFileOperations::removeLive(const QString& path)
{
    std::error_code error;
    // A path that is not there gives no error.
    std::filesystem::remove_all(nativePath(path), error);
    return error;
}

bool UninstallFileOperations::removeEmptyDirectoryLive(const QString& path)
{
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

} // namespace kestrin
