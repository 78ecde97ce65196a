/*
 * Decides whether the saved path in a capture's record can be taken for a copy of that capture.
 * verified() checks the form of the path, then the kind of file, and then accepts either a fitting
 * extension or fitting first bytes. Recordings and pictures are held to different lists in both
 * tests.
 */
#include "Tarnwick/CaptureLibrary/SavedFile.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QDir>
#include <QSet>
#include <QUrl>

namespace tarnwick::SavedFile {

namespace {

const QSet<QString>& pictureExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("heic"), QStringLiteral("avif")};
    return extensions;
}

bool isIsoMedia(QByteArrayView head)
{
    // An ISO media file opens with a four-byte box size followed by the box type, so the type is
    // at bytes 4 to 7. The length check must come first, as sliced() needs the range to exist.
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

bool holdsCapture(const CaptureItem& item, const QString& path, const FileLayer& files)
{
    QByteArray head;
    // A file that cannot be read counts as not holding the capture.
    if (files.readStart(path, head, 12))
        return false;
    return item.isRecording() ? isMovie(head) : isPicture(head);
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
    // A path that cleaning would change is refused: "/a/../b.png" cleans to "/b.png" and so
    // differs.
    const bool plainPath = QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
    if (!plainPath || files.kind(path) != FileLayer::Kind::file)
        return std::nullopt;
    // The name is tried first, so the file is opened only when its extension does not fit.
    if (!fitsCapture(item, path) && !holdsCapture(item, path, files))
        return std::nullopt;
    return path;
}

} // namespace tarnwick::SavedFile
