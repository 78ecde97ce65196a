/*
 * Describes the image formats as file types and turns such a type into a dialog filter or a test
 * of a file name. Both work from the same extension list.
 */
#include "Tarnwick/SharedUI/FileType.h"

#include "Tarnwick/SharedUI/SharedUIText.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tarnwick {

FileType FileType::image(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return {typeIdentifier(format), sharedUIText("PNG image"), {QStringLiteral("png")}};
    case ImageFormat::jpeg:
        return {typeIdentifier(format), sharedUIText("JPEG image"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}};
    case ImageFormat::heic:
        return {typeIdentifier(format), sharedUIText("HEIC image"), {QStringLiteral("heic"), QStringLiteral("heif")}};
    case ImageFormat::avif:
        return {typeIdentifier(format), sharedUIText("AVIF image"), {QStringLiteral("avif")}};
    }
    // Reached only by a value outside the listed formats; the result has no extensions and so
    // matches no name.
    return {};
}

QString FileType::nameFilter() const
{
    // Several extensions share one pair of brackets: "JPEG image (*.jpg *.jpeg)".
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool FileType::matches(const QString& fileName) const
{
    // Only the part after the last dot counts: "a.b.PNG" is tested as "png", and "README" never
    // matches.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return !suffix.isEmpty() && extensions.contains(suffix);
}

} // namespace tarnwick
