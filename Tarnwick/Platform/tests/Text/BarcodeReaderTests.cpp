/*
 * Draws pages holding known codes and checks that BarcodeReader gives their payloads back. Each
 * Code is encoded by ZXing into a black and white image, and page() lays those images out under a
 * line of ordinary text, so a reading has to find the codes among other ink. The tests cover a
 * direct reading, an image with nothing to find and a reading in the background, with and without
 * a stop beforehand.
 */
#include "Tarnwick/Platform/Text/BarcodeReader.h"

#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

struct Code {
    ZXing::BarcodeFormat format;
    QString payload;
    QSize size;
};

QImage drawn(const Code& code)
{
    // The payload goes in as wide characters and is encoded as UTF-8, which the Cyrillic letters
    // of the QR payload need.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(code.format)
                                        .setMargin(12)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .encode(code.payload.toStdWString(), code.size.width(), code.size.height());
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        // Rows are fetched one by one because QImage may pad each to a multiple of four bytes.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

// The codes side by side on a light page, with a line of text above them.
QImage page(const std::vector<Code>& codes)
{
    QImage image(1200, 420, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(30, 40, QStringLiteral("Scan to pay, or enter the number by hand"));
    int x = 30;
    for (const Code& code : codes) {
        const QImage drawing = drawn(code);
        painter.drawImage(x, 80, drawing);
        // Steps by the width actually drawn: codes 240, 300 and 360 wide start at x = 30, 310 and
        // 650, ending at 1010 of 1200.
        x += drawing.width() + 40;
    }
    return image;
}

} // namespace

TEST(BarcodeReader, ReadsQrAndBarCodesOfAPage)
{
    const std::vector<Code> codes{
        {ZXing::BarcodeFormat::QRCode, QStringLiteral("https://example.com/pay?ref=Привет-42"), QSize(240, 240)},
        {ZXing::BarcodeFormat::EAN13, QStringLiteral("4006381333931"), QSize(300, 140)},
        {ZXing::BarcodeFormat::Code128, QStringLiteral("BRK-2024-0042"), QSize(360, 120)},
    };
    const ReaderAnswer<QStringList> answer = BarcodeReader::read(page(codes));
    const auto* payloads = std::get_if<QStringList>(&answer);
    ASSERT_NE(payloads, nullptr) << std::get<TextRecognitionError>(answer).description.toStdString();
    // Sorted so that the order in which codes are found does not matter.
    QStringList sorted = *payloads;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("4006381333931"), QStringLiteral("BRK-2024-0042"),
                                   QStringLiteral("https://example.com/pay?ref=Привет-42")}));
}

TEST(BarcodeReader, APageWithoutCodesGivesNone)
{
    EXPECT_EQ(BarcodeReader::read(page({})), ReaderAnswer<QStringList>(QStringList()));
    // A null image is an error, unlike a page without codes.
    EXPECT_TRUE(std::holds_alternative<TextRecognitionError>(BarcodeReader::read(QImage())));
}

TEST(BarcodeReader, InTheBackgroundUnlessStoppedFirst)
{
    const QImage image = page({{ZXing::BarcodeFormat::QRCode, QStringLiteral("hello"), QSize(200, 200)}});
    auto read = BarcodeReader::readInBackground(image, CancellationToken());
    read.waitForFinished();
    EXPECT_EQ(read.result(), ReaderAnswer<QStringList>(QStringList{QStringLiteral("hello")}));

    // Stopped before the call, so the outcome does not hang on timing; the future still delivers a
    // result, an empty list although the image holds a code.
    const CancellationToken stop;
    stop.cancel();
    auto stopped = BarcodeReader::readInBackground(image, stop);
    stopped.waitForFinished();
    EXPECT_EQ(stopped.result(), ReaderAnswer<QStringList>(QStringList()));
}
