/*
 * Opens a path, checks what was opened, and moves bytes through the raw descriptor. Both public
 * openers go through open(), which gives either a descriptor of a regular file or a closed object
 * that carries the reason. The object owns its descriptor, and -1 marks it as closed for read(),
 * append() and the destructor.
 */
#include "KestrinKit/KestrinDiagnostics/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {

namespace {

RegularFile::Error openError(int error)
{
    switch (error) {
    case ENOENT:
        return RegularFile::Error::missing;
    case ELOOP:  // a symbolic link, refused by O_NOFOLLOW
    case ENXIO:  // a FIFO without a reader, opened for writing
    case EISDIR: // a folder, opened for writing
        return RegularFile::Error::notRegular;
    default:
        return RegularFile::Error::failed;
    }
}

} // namespace

RegularFile::RegularFile(int fd, Error error, qint64 size)
    : m_fd(fd)
    , m_error(error)
    , m_size(size)
{
}

RegularFile RegularFile::open(const QString& path, int flags)
{
    // O_NONBLOCK keeps a FIFO opened for reading from waiting for a writer. The mode 0600 matters
    // only when O_CREAT makes the file.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return RegularFile(-1, openError(errno), 0);
    struct stat info{};
    // Asks the descriptor, not the path, so the answer holds for the very file that is used later,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const Error error = S_ISREG(info.st_mode) ? Error::failed : Error::notRegular;
        ::close(fd);
        return RegularFile(-1, error, 0);
    }
    return RegularFile(fd, Error::none, qint64(info.st_size));
}

RegularFile RegularFile::openForReading(const QString& path)
{
    return open(path, O_RDONLY);
}

RegularFile RegularFile::openForAppending(const QString& path)
{
    return open(path, O_WRONLY | O_APPEND | O_CREAT);
}

// The source is left with -1, otherwise both destructors would close the same descriptor.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_error(other.m_error)
    , m_size(other.m_size)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QByteArray> RegularFile::read(qint64 offset, qint64 maxBytes) const
{
    if (m_fd < 0 || offset < 0 || maxBytes < 0)
        return std::nullopt;
    // With a size of 100, offset 90 and maxBytes 64 give 10 bytes; offset 200 gives -100, clamped
    // to 0, so reading past the end answers an empty array, not nullopt.
    QByteArray bytes(qsizetype(std::clamp<qint64>(m_size - offset, 0, maxBytes)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(bytes.size() - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0) // shortened meanwhile
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

bool RegularFile::append(const QByteArray& bytes)
{
    if (m_fd < 0)
        return false;
    qsizetype done = 0;
    // One write may take only part of the bytes, so the rest is tried again; after a failure the
    // part already written stays in the file.
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace kestrin
