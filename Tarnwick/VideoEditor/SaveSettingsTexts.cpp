/*
 * Turns the save settings into the words shown for them, and estimates the size of the saved file.
 * The longer texts are put together from the shorter labels, so a height or quality reads the same
 * in all of them. A maxHeight of 0 stands for no limit throughout.
 */
#include "Tarnwick/VideoEditor/SaveSettingsTexts.h"

#include "Tarnwick/Core/Geometry/RecordingGeometry.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tarnwick::SaveSettingsTexts {

namespace {

QString namedHeight(qint64 maxHeight)
{
    if (maxHeight == 2160)
        return QStringLiteral("4K (2160p)");
    return QString::number(maxHeight) + QLatin1Char('p');
}

} // namespace

QString heightLabel(qint64 maxHeight)
{
    return maxHeight == 0 ? videoEditorText("Like the recording") : namedHeight(maxHeight);
}

QString compressionLabel(const VideoSaveSettings& settings)
{
    return settings.maxHeight == 0 ? videoEditorText("at full size") : namedHeight(settings.maxHeight);
}

QString summary(const VideoSaveSettings& settings)
{
    const QString head = settings.replaces ? videoEditorText("Replace") : videoEditorText("New file");
    // Replacing with compression at 1080 reads "Replace, compressed 1080p" before translation.
    // Both values go into one arg() call, so a percent sign in the first is not taken for a
    // placeholder.
    if (settings.compresses)
        return videoEditorText("%1, compressed %2").arg(head, compressionLabel(settings));
    return videoEditorText("%1, no compression").arg(head);
}

QString qualityName(const VideoSaveSettings& settings)
{
    switch (settings.quality) {
    case RecordingQuality::standard:
        return videoEditorText("standard quality");
    case RecordingQuality::high:
        return videoEditorText("high quality");
    case RecordingQuality::maximum:
        return videoEditorText("maximum quality");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so that a
    // compiler can warn when a new quality is not handled.
    return {};
}

QString compressedChoice(const VideoSaveSettings& settings)
{
    return videoEditorText("Compressed — %1, %2").arg(compressionLabel(settings), qualityName(settings));
}

qint64 estimatedBytes(const VideoSaveSettings& settings, QSize pixelSize, double seconds)
{
    const QSize size = RecordingGeometry::pixelSize(Size{double(pixelSize.width()), double(pixelSize.height())}, 1,
                                                    int(settings.maxHeight));
    const qint64 rate = RecordingGeometry::bitRate(size.width(), size.height(), 30, bitsPerPixel(settings.quality));
    // Bits to bytes: 8000000 bits a second for 10 seconds give 10000000 bytes. A negative length
    // counts as 0, and so does NaN, because 0.0 comes first in std::max.
    const double bytes = std::max(0.0, seconds) * double(rate) * 0.125;
    return qint64(std::trunc(bytes));
}

QString estimate(const VideoSaveSettings& settings, QSize pixelSize, double seconds)
{
    const qint64 bytes = estimatedBytes(settings, pixelSize, seconds);
    // SI units count in thousands, with one decimal: 12345678 bytes read as 12.3 MB in an English
    // locale.
    return videoEditorText("About %1").arg(QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
}

} // namespace tarnwick::SaveSettingsTexts
