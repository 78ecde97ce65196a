#include "Tarnwick/Platform/Storage/AppFolders.h"

#include <QDir>
#include <QFile>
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

bool makeFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

AppFolders AppFolders::current(const kestrin::AppInfo& info)
{
    AppFolders folders;
    folders.dataHome = absoluteVariable("XDG_DATA_HOME");
    if (folders.dataHome.isEmpty())
        folders.dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.runtimeDirectory = absoluteVariable("XDG_RUNTIME_DIR");
    folders.temporaryDirectory = QDir::tempPath();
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
    return temporaryDirectory + QStringLiteral("/quillmere-") + QString::number(userId);
}

QString AppFolders::sharedCaptures() const
{
    return temporaryRoot() + QStringLiteral("/Shared Captures");
}

std::optional<QString> AppFolders::makeSharedCaptures() const
{
    const QString root = temporaryRoot();
    if (!makeFolder(root) || !isPrivateFolder(root))
        return std::nullopt;
    const QString shared = sharedCaptures();
    if (!makeFolder(shared) || !isPrivateFolder(shared))
        return std::nullopt;
    return shared;
}

QString AppFolders::defaultSaveFolder() const
{
    return picturesDirectory + QStringLiteral("/Screenshots");
}

} // namespace tarnwick
