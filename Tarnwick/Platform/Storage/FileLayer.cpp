#include "Tarnwick/Platform/Storage/FileLayer.h"

#include "KestrinKit/KestrinSystem/FileMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// Deeper trees than this are no capture folder; the limit keeps a hostile tree from
// exhausting the stack or the descriptors.
constexpr int maxTreeDepth = 32;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Closes a descriptor on every path out of a function.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes now, so that a failure of close (a late write error) can be reported.
    std::error_code close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? std::error_code() : lastError();
    }

private:
    int m_fd;
};

std::error_code writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data += written;
        left -= written;
    }
    return {};
}

// The modes a new entry asks for; the umask narrows them further outside the private folder.
constexpr mode_t privateFileMode = 0600;
constexpr mode_t privateFolderMode = 0700;
constexpr mode_t sharedFileMode = 0666;
constexpr mode_t sharedFolderMode = 0777;

// Takes group's and others' access away from what is at the path, if it is ours. A link is
// followed only when asked, so that a link moved in never changes what it points to. A file
// system without modes leaves them as they are: the entry is in place all the same.
void closeToOthers(const QByteArray& path, bool followLink)
{
    Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    struct stat status { };
    if (fd.isValid() && ::fstat(fd.get(), &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0)
        ::fchmod(fd.get(), status.st_mode & 07700);
}

std::error_code writeToNewFile(const QByteArray& path, const QByteArray& bytes, mode_t mode)
{
    Descriptor fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.isValid())
        return lastError();
    std::error_code error = writeAll(fd.get(), bytes);
    if (!error && ::fdatasync(fd.get()) != 0)
        error = lastError();
    const std::error_code closed = fd.close();
    if (!error)
        error = closed;
    if (error)
        ::unlink(path.constData());
    return error;
}

std::error_code copyContents(int from, int to)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), size_t(buffer.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (count == 0)
            return {};
        if (const auto error = writeAll(to, QByteArray::fromRawData(buffer.constData(), count)))
            return error;
    }
}

// A new or renamed entry survives a crash only once its folder is on the disk too. The
// entry is in place already, so a folder that cannot be synced is no failure of the write.
void syncFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isValid())
        ::fsync(fd.get());
}

QByteArray hiddenSibling(const QString& path, const char* ending)
{
    const QString folder = QFileInfo(path).path();
    return encoded(folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                   + QLatin1StringView(ending));
}

// A FIFO must not block the caller, hence O_NONBLOCK; the size check refuses it anyway.
constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The whole file, or with `start` at least 0 only its first `start` bytes, whatever its size.
std::error_code readRegularFile(int fd, QByteArray& bytes, qint64 limit, qint64 start = -1)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    if (start < 0 && limit >= 0 && status.st_size > limit)
        return std::make_error_code(std::errc::file_too_large);
    bytes.resize(qsizetype(start < 0 ? status.st_size : std::min<qint64>(start, status.st_size)));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return lastError();
        if (count == 0)
            break;
        done += count;
    }
    // A file that shrank while it was read.
    bytes.truncate(done);
    return {};
}

bool isFolderEntry(int dir, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status { };
    return ::fstatat(dir, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

// A folder opened for walkFolder; nothing, with errno set, when it cannot be.
DIR* openFolderAt(int parent, const char* name, int flags)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return dir;
}

// Hands every entry but "." and ".." to `visit` (with the folder's descriptor) until it
// answers an error; answers that error or the walk's own. Closes the folder.
template <typename Visit>
std::error_code walkFolder(DIR* dir, Visit&& visit)
{
    std::error_code error;
    while (!error) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                error = lastError();
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            error = visit(::dirfd(dir), *entry);
    }
    ::closedir(dir);
    return error;
}

// Whether removeTreeAt can take the whole tree: every folder within the depth limit, readable,
// and open to changes. Changes nothing.
std::error_code checkTreeAt(int parent, const char* name, int depth)
{
    DIR* dir = openFolderAt(parent, name, O_NOFOLLOW);
    if (!dir) {
        if (depth > 0 && (errno == ENOTDIR || errno == ELOOP))
            return {};
        return lastError();
    }
    if (depth >= maxTreeDepth) {
        ::closedir(dir);
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if (::faccessat(::dirfd(dir), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const std::error_code error = lastError();
        ::closedir(dir);
        return error;
    }
    return walkFolder(dir, [depth](int folder, const dirent& entry) {
        if (entry.d_type == DT_DIR || entry.d_type == DT_UNKNOWN)
            return checkTreeAt(folder, entry.d_name, depth + 1);
        return std::error_code();
    });
}

std::error_code removeTreeAt(int parent, const char* name, int depth)
{
    DIR* dir = openFolderAt(parent, name, O_NOFOLLOW);
    if (!dir) {
        // Not a folder (a file or a link): the entry itself goes, never what a link points to.
        if (depth > 0 && (errno == ENOTDIR || errno == ELOOP))
            return ::unlinkat(parent, name, 0) == 0 ? std::error_code() : lastError();
        return lastError();
    }
    if (depth >= maxTreeDepth) {
        ::closedir(dir);
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    const std::error_code error = walkFolder(dir, [depth](int folder, const dirent& entry) {
        if (entry.d_type == DT_DIR || entry.d_type == DT_UNKNOWN)
            return removeTreeAt(folder, entry.d_name, depth + 1);
        return ::unlinkat(folder, entry.d_name, 0) == 0 ? std::error_code() : lastError();
    });
    if (error)
        return error;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? std::error_code() : lastError();
}

} // namespace

FileLayer::FileLayer(QString privateFolder)
    : m_privateFolder(privateFolder.isEmpty() ? QString() : QDir::cleanPath(privateFolder))
{ }

bool FileLayer::isPrivate(const QString& path) const
{
    if (m_privateFolder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    return clean == m_privateFolder || clean.startsWith(m_privateFolder + u'/');
}

void FileLayer::closeIfPrivate(const QString& path) const
{
    if (isPrivate(path))
        closeToOthers(encoded(path), false);
}

FileLayer::Kind FileLayer::kind(const QString& path) const
{
    struct stat status { };
    if (::lstat(encoded(path).constData(), &status) != 0)
        return Kind::missing;
    if (S_ISREG(status.st_mode))
        return Kind::file;
    return S_ISDIR(status.st_mode) ? Kind::folder : Kind::other;
}

std::error_code FileLayer::makePath(const QString& folder) const
{
    if (const auto error = makeFolders(folder))
        return error;
    // One left open by an older version or by hand is narrowed. The user may have put it
    // elsewhere behind a link: what it points to is narrowed then.
    if (isPrivate(folder))
        closeToOthers(encoded(m_privateFolder), true);
    return {};
}

std::error_code FileLayer::makeFolders(const QString& folder) const
{
    const QByteArray path = encoded(folder);
    struct stat status { };
    if (::stat(path.constData(), &status) == 0)
        return S_ISDIR(status.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (const auto error = makeFolders(parent))
            return error;
    }
    if (::mkdir(path.constData(), isPrivate(folder) ? privateFolderMode : sharedFolderMode) == 0)
        return {};
    // Someone else may have made it in the meantime.
    const std::error_code error = lastError();
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) ? std::error_code() : error;
}

std::error_code FileLayer::list(const QString& folder, QStringList& names) const
{
    names.clear();
    DIR* dir = openFolderAt(AT_FDCWD, encoded(folder).constData(), 0);
    if (!dir)
        return lastError();
    return walkFolder(dir, [&names](int, const dirent& entry) {
        names.append(QFile::decodeName(entry.d_name));
        return std::error_code();
    });
}

std::error_code
FileLayer::readInSubfolders(const QString& folder, const QString& fileName, qint64 limit,
                            const std::function<void(const QString& subfolder, const QByteArray& bytes)>& found) const
{
    DIR* dir = openFolderAt(AT_FDCWD, encoded(folder).constData(), O_NOFOLLOW);
    if (!dir)
        return lastError();
    const QByteArray inside = '/' + encoded(fileName);
    QByteArray relative;
    QByteArray bytes;
    return walkFolder(dir, [&](int parent, const dirent& entry) {
        if (!isFolderEntry(parent, entry))
            return std::error_code();
        relative = QByteArray(entry.d_name) + inside;
        Descriptor file(::openat(parent, relative.constData(), readFlags));
        if (file.isValid() && !readRegularFile(file.get(), bytes, limit))
            found(QFile::decodeName(entry.d_name), bytes);
        return std::error_code();
    });
}

std::error_code FileLayer::read(const QString& path, QByteArray& bytes, qint64 limit) const
{
    bytes.clear();
    Descriptor fd(::open(encoded(path).constData(), readFlags));
    if (!fd.isValid())
        return lastError();
    return readRegularFile(fd.get(), bytes, limit);
}

std::error_code FileLayer::readStart(const QString& path, QByteArray& bytes, qint64 count) const
{
    bytes.clear();
    Descriptor fd(::open(encoded(path).constData(), readFlags));
    if (!fd.isValid())
        return lastError();
    return readRegularFile(fd.get(), bytes, -1, std::max<qint64>(count, 0));
}

std::error_code FileLayer::writeAtomically(const QString& path, const QByteArray& bytes) const
{
    const QByteArray temporary = hiddenSibling(path, ".tmp");
    if (const auto error = writeToNewFile(temporary, bytes, isPrivate(path) ? privateFileMode : sharedFileMode))
        return error;
    const QByteArray target = encoded(path);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const std::error_code error = lastError();
        ::unlink(temporary.constData());
        return error;
    }
    syncFolderOf(target);
    return {};
}

std::error_code FileLayer::writeNew(const QString& path, const QByteArray& bytes) const
{
    return writeToNewFile(encoded(path), bytes, isPrivate(path) ? privateFileMode : sharedFileMode);
}

std::error_code FileLayer::copyNew(const QString& source, const QString& target) const
{
    Descriptor from(::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!from.isValid())
        return lastError();
    struct stat status { };
    if (::fstat(from.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    // A copy out of the private folder is a file of the user's like any other they save.
    const mode_t mode = isPrivate(target) ? privateFileMode : isPrivate(source) ? sharedFileMode : status.st_mode & 0777;
    const QByteArray targetPath = encoded(target);
    Descriptor to(::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!to.isValid())
        return lastError();
    std::error_code error = copyContents(from.get(), to.get());
    // The copy replaces a file or stands in for a source that is removed next: it must be
    // on the disk before either happens.
    if (!error && ::fdatasync(to.get()) != 0)
        error = lastError();
    const std::error_code closed = to.close();
    if (!error)
        error = closed;
    if (error)
        ::unlink(targetPath.constData());
    return error;
}

std::error_code FileLayer::rename(const QString& from, const QString& to) const
{
    const QByteArray target = encoded(to);
    if (::rename(encoded(from).constData(), target.constData()) != 0)
        return lastError();
    closeIfPrivate(to);
    syncFolderOf(target);
    return {};
}

std::error_code FileLayer::renameNoReplace(const QString& from, const QString& to) const
{
    const std::error_code error = kestrin::renameNoReplace(from, to);
    if (!error) {
        closeIfPrivate(to);
        syncFolderOf(encoded(to));
    }
    return error;
}

std::error_code FileLayer::exchange(const QString& first, const QString& second) const
{
    const QByteArray target = encoded(second);
    if (::renameat2(AT_FDCWD, encoded(first).constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0)
        return lastError();
    closeIfPrivate(first);
    closeIfPrivate(second);
    syncFolderOf(target);
    return {};
}

std::error_code FileLayer::removeFile(const QString& path) const
{
    return ::unlink(encoded(path).constData()) == 0 ? std::error_code() : lastError();
}

std::error_code FileLayer::removeEmptyFolder(const QString& folder) const
{
    return ::rmdir(encoded(folder).constData()) == 0 ? std::error_code() : lastError();
}

std::error_code FileLayer::removeTree(const QString& folder) const
{
    const QFileInfo info(folder);
    // Nor through a parent that became a link after the folder was found.
    Descriptor parent(::open(encoded(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent.isValid())
        return lastError();
    const QByteArray name = encoded(info.fileName());
    // Checked first: a removal that stops half-way leaves a tree neither whole nor gone.
    if (::faccessat(parent.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return lastError();
    if (const auto error = checkTreeAt(parent.get(), name.constData(), 0))
        return error;
    return removeTreeAt(parent.get(), name.constData(), 0);
}

std::error_code FileLayer::moveToTrash(const QString& path) const
{
    errno = 0;
    if (QFile::moveToTrash(path))
        return {};
    // Qt answers only true or false; the system's code is what its last call left behind.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

} // namespace tarnwick
