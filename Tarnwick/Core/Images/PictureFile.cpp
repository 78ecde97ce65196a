#include "Tarnwick/Core/Images/PictureFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::PictureFile {

namespace {

struct Descriptor {
    const int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QByteArray read(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat status{};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes)
        return {};
    // Straight into one buffer: QFile reads a large file in pieces, ten times slower.
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return {};
        if (count == 0)
            break; // cut short meanwhile
        done += count;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace tarnwick::PictureFile
