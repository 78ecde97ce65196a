/*
 * Reads codes by converting the image to grey and giving zxing-cpp a view of its pixels, on the
 * calling thread or on a pool thread.
 */
#include "Tarnwick/Platform/Text/BarcodeReader.h"

#include "Tarnwick/Platform/Text/TextPage.h"

#include <QtConcurrent/QtConcurrentRun>

// Result::text() as UTF-8 (the default is still a wide string in zxing-cpp 1.4).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <exception>

namespace tarnwick::BarcodeReader {

ReaderAnswer<QStringList> read(const QImage& image)
{
    if (image.isNull())
        return TextRecognitionError{QStringLiteral("the image is empty")};
    const QImage gray = TextPage::gray(image);
    // The view only points at the pixels, so `gray` has to outlive the reading. The row length is
    // passed because QImage may pad a row beyond its width.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    QStringList payloads;
    try {
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, ZXing::DecodeHints())) {
            const std::string text = result.text();
            if (result.isValid() && !text.empty())
                payloads.append(QString::fromStdString(text));
        }
    } catch (const std::exception& error) {
        return TextRecognitionError{QStringLiteral("the code reader failed: ") + QString::fromLocal8Bit(error.what())};
    }
    return payloads;
}

QFuture<ReaderAnswer<QStringList>> readInBackground(const QImage& image, const CancellationToken& stop)
{
    // Image and token are captured by value, so the job does not depend on how long the caller's
    // own objects live.
    return QtConcurrent::run([image, stop]() -> ReaderAnswer<QStringList> {
        if (stop.isCancelled())
            return QStringList();
        return read(image);
    });
}

} // namespace tarnwick::BarcodeReader
