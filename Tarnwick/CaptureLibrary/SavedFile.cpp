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

} // namespace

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
    if (!plainPath || !fitsCapture(item, path) || files.kind(path) != FileLayer::Kind::file)
        return std::nullopt;
    return path;
}

} // namespace tarnwick::SavedFile
