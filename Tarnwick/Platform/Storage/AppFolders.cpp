#include "Tarnwick/Platform/Storage/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// The XDG base-directory rules: a variable that is unset, empty or relative counts as unset.
QString absoluteVariable(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// A real folder owned by this user that only this user may enter; a folder we own with
// wider rights is narrowed.
bool isPrivateFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status { };
    bool ok = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
    if (ok && (status.st_mode & 07077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

// The session's runtime folder is trusted only as the base-directory rules describe it: a
// folder of this user that nobody else may enter. It is not ours to narrow.
bool isRuntimeFolder(const QString& path)
{
    struct stat status { };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

bool makeFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

// The missing folders above a path, made private too: nobody else may rename or replace
// what lies below them.
bool makeParents(const QString& path)
{
    const QString parent = QFileInfo(path).path();
    if (parent == path || QFileInfo(parent).isDir())
        return true;
    return makeParents(parent) && makeFolder(parent);
}

} // namespace

AppFolders AppFolders::current(const kestrin::AppInfo& info)
{
    AppFolders folders;
    folders.dataHome = absoluteVariable("XDG_DATA_HOME");
    if (folders.dataHome.isEmpty())
        folders.dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.cacheHome = absoluteVariable("XDG_CACHE_HOME");
    if (folders.cacheHome.isEmpty())
        folders.cacheHome = QDir::homePath() + QStringLiteral("/.cache");
    folders.runtimeDirectory = absoluteVariable("XDG_RUNTIME_DIR");
    if (!isRuntimeFolder(folders.runtimeDirectory))
        folders.runtimeDirectory.clear();
    folders.picturesDirectory = absoluteVariable("XDG_PICTURES_DIR");
    if (folders.picturesDirectory.isEmpty())
        folders.picturesDirectory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folders.picturesDirectory.isEmpty())
        folders.picturesDirectory = QDir::homePath() + QStringLiteral("/Pictures");
    folders.userId = ::getuid();
    folders.bundleIdentifier = info.bundleIdentifier;
    return folders;
}

QString AppFolders::applicationFolderName() const
{
    return bundleIdentifier.endsWith(QLatin1StringView(".dev")) ? QStringLiteral("quillmere Dev")
                                                                : QStringLiteral("quillmere");
}

QString AppFolders::applicationFolder() const
{
    return dataHome + u'/' + applicationFolderName();
}

QString AppFolders::historyRoot() const
{
    return applicationFolder() + QStringLiteral("/History");
}

QString AppFolders::recordingsInProgress() const
{
    return applicationFolder() + QStringLiteral("/Recordings in progress");
}

QString AppFolders::temporaryRoot() const
{
    if (!runtimeDirectory.isEmpty())
        return runtimeDirectory + QStringLiteral("/quillmere");
    // Not the shared temporary folder: another user could make our folder there first.
    return cacheFolder();
}

QString AppFolders::cacheFolder() const
{
    return cacheHome + u'/' + applicationFolderName();
}

QString AppFolders::sharedCaptures() const
{
    return cacheFolder() + QStringLiteral("/Shared Captures");
}

std::optional<QString> AppFolders::makeSharedCaptures() const
{
    if (!makePrivateFolder(cacheFolder()) || !makePrivateFolder(sharedCaptures()))
        return std::nullopt;
    return sharedCaptures();
}

bool AppFolders::makePrivateFolder(const QString& path)
{
    return makeParents(path) && makeFolder(path) && isPrivateFolder(path);
}

QString AppFolders::defaultSaveFolder() const
{
    return picturesDirectory + QStringLiteral("/Screenshots");
}

} // namespace tarnwick
