#include "Tarnwick/CaptureLibrary/SavedFile.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::SavedFile {

namespace {

const QSet<QString>& pictureExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("heic"), QStringLiteral("avif")};
    return extensions;
}

// An open file, closed when it goes out of scope.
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

    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool isIsoMedia(QByteArrayView head)
{
    return head.size() >= 8 && head.sliced(4, 4) == QByteArrayView("ftyp");
}

bool isPicture(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)) || head.startsWith(QByteArrayView("\xff\xd8\xff", 3))
        || isIsoMedia(head);
}

// A QuickTime movie may begin with any of its top-level atoms instead of "ftyp".
bool isMovie(QByteArrayView head)
{
    if (isIsoMedia(head))
        return true;
    static const QSet<QByteArray> atoms{"moov", "mdat", "wide", "free", "skip"};
    return head.size() >= 8 && atoms.contains(head.sliced(4, 4).toByteArray());
}

} // namespace

bool holdsCapture(const CaptureItem& item, const QString& path)
{
    // Non-blocking, so that a FIFO put there meanwhile cannot hold the caller.
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd() < 0)
        return false;
    char head[12];
    ssize_t count = -1;
    do {
        count = ::read(file.fd(), head, sizeof head);
    } while (count < 0 && errno == EINTR);
    const QByteArrayView bytes(head, count > 0 ? qsizetype(count) : 0);
    return item.isRecording() ? isMovie(bytes) : isPicture(bytes);
}

bool fitsCapture(const CaptureItem& item, const QString& path)
{
    const QString ext = CaptureNaming::extension(QUrl::fromLocalFile(path)).toLower();
    return item.isRecording() ? VideoFiles::fileExtensions().contains(ext) : pictureExtensions().contains(ext);
}

std::optional<QString> verified(const CaptureItem& item, const FileLayer& files)
{
    if (!item.record.savedFile)
        return std::nullopt;
    const QString& path = *item.record.savedFile;
    const bool plainPath = QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
    if (!plainPath || files.kind(path) != FileLayer::Kind::file)
        return std::nullopt;
    if (!fitsCapture(item, path) && !holdsCapture(item, path))
        return std::nullopt;
    return path;
}

} // namespace tarnwick::SavedFile
