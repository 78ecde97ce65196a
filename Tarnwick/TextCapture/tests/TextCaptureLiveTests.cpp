/*
 * Runs the controller with the real recogniser, pasteboard and toast on an X display. The tests
 * paint a picture, read it through the fixture, which waits for the result notice, and compare
 * that notice with what was drawn. Where something is copied, the clipboard is read back through
 * xclip, a separate process, so the text has to leave this program to count.
 */
#include "Tarnwick/TextCapture/TextCaptureController.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/TextCapture/tests/ClipboardReader.h"
#include "Tarnwick/TextCapture/tests/TextCaptureFakes.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace std::chrono_literals;

namespace {

// Baselines start at 60 and lie 50 apart, and the height grows with them: two lines give a picture
// 160 high with baselines at 60 and 110.
QImage textPicture(const QStringList& lines)
{
    QImage image(900, 60 + 50 * int(lines.size()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(30, 60 + 50 * i), lines[i]);
    return image;
}

QImage qrPicture(const QString& payload)
{
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(12)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .encode(payload.toStdWString(), 240, 240);
    // The code is drawn 20 pixels in from the left and top. A matrix of 240 by 240 gives a picture
    // of 440 by 280, with 20 pixels free below the code and 180 to its right.
    QImage image(matrix.width() + 200, matrix.height() + 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (matrix.get(x, y))
                image.setPixel(x + 20, y + 20, qRgb(0, 0, 0));
        }
    }
    return image;
}

class TextCaptureLiveTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing display or tool is
    // reported by name instead of as a wrong text.
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "these tests need an X display";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "xclip is not installed";
    }

    TextCaptureController::Options options()
    {
        TextCaptureController::Options options;
        options.show = [this](const TextNotice& notice) {
            notices.push_back(notice);
            TextNotice::show(notice);
        };
        return options;
    }

    // The recognition of the picture, waited for until its result toast.
    TextNotice read(const QImage& image)
    {
        // Notices gather over the fixture's life, so only one added after this point counts. A
        // slow recognition shows its progress first; that title is passed over, and the wait goes
        // on for up to a minute.
        const size_t before = notices.size();
        controller.recognize(image);
        EXPECT_TRUE(runUntil([&] {
            return notices.size() > before && notices.back().title != QStringLiteral("Recognizing text…");
        }, 60000));
        return notices.empty() ? TextNotice{} : notices.back();
    }

    // Declared first, so it is taken before the pasteboard exists and given up after the
    // pasteboard is destroyed.
    ClipboardTurn turn;
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    LivePasteboard pasteboard;
    VisionTextRecognizer recognizer{VisionTextRecognizer::Readers::live(), 1200ms, 4000ms};
    std::vector<TextNotice> notices;
    TextCaptureController controller{recognizer, pasteboard, settings, options()};
};

TEST_F(TextCaptureLiveTest, EnglishAndRussianTextReachTheClipboard)
{
    const TextNotice notice = read(textPicture({QStringLiteral("The quick brown fox jumps over the lazy dog"),
                                                QStringLiteral("Съешь же ещё этих мягких французских булок")}));
    EXPECT_EQ(notice.title, QStringLiteral("Text copied"));
    const QString text = clipboardText();
    EXPECT_EQ(text, QStringLiteral("The quick brown fox jumps over the lazy dog\n"
                                   "Съешь же ещё этих мягких французских булок"));
    // The two lines come to 86 characters with the break, well under the toast's limit, so the
    // detail is the whole text.
    EXPECT_EQ(notice.detail, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // The toast is up with it.
    ASSERT_TRUE(kestrin::Toast::current());
    EXPECT_TRUE(kestrin::Toast::current()->panel().isVisible());
}

TEST_F(TextCaptureLiveTest, AQrCodeReachesTheClipboardAsItsPayload)
{
    // The Cyrillic letters make the payload depend on the UTF-8 encoding set in qrPicture().
    const QString payload = QStringLiteral("https://example.com/pin?id=Привет-22");
    const TextNotice notice = read(qrPicture(payload));
    EXPECT_EQ(notice.title, QStringLiteral("QR code copied"));
    EXPECT_EQ(clipboardText(), payload);
}

TEST_F(TextCaptureLiveTest, AnEmptyPictureFindsNoText)
{
    QImage blank(400, 200, QImage::Format_ARGB32_Premultiplied);
    blank.fill(QColor(240, 240, 240));
    EXPECT_EQ(read(blank).title, QStringLiteral("No text found"));
}

} // namespace
