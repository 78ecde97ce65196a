/*
 * Maps an image format to its file extension, its type identifier and whether a quality setting
 * applies, and maps an extension back to a format.
 */
#include "Tarnwick/Core/Images/ImageFormat.h"

namespace tarnwick {

QString fileExtension(ImageFormat format)
{
    return format == ImageFormat::jpeg ? QStringLiteral("jpg") : rawValue(format);
}

QString typeIdentifier(ImageFormat format)
{
    return QStringLiteral("public.") + rawValue(format);
}

bool supportsQuality(ImageFormat format)
{
    return format != ImageFormat::png;
}

ImageFormat imageFormatFromFileExtension(QStringView extension)
{
    // Lowercased once, so "JPG" and "Jpeg" both give jpeg.
    const QString lower = extension.toString().toLower();
    if (lower == u"jpg" || lower == u"jpeg")
        return ImageFormat::jpeg;
    if (lower == u"heic")
        return ImageFormat::heic;
    if (lower == u"avif")
        return ImageFormat::avif;
    return ImageFormat::png;
}

} // namespace tarnwick
