#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "tests/support/ClipboardTurn.h"

#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace tarnwick;

namespace {

using namespace std::chrono_literals;

QImage sample(QColor colour, int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixelColor(1, 2, Qt::white); // the orientation shows
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Colours alike pixel for pixel, whatever the formats and colour spaces.
bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

// The clipboard as another program sees it, through xclip. The event loop runs while xclip
// waits, so that this process can answer for the clipboard it owns.
class Xclip {
public:
    ~Xclip() { stop(m_owner); }

    // The bytes another program receives for the type.
    QByteArray read(const QString& type)
    {
        QProcess process;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        process.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", type});
        loop.exec();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.readAllStandardOutput();
    }

    // Another program takes the clipboard and offers the bytes as the type until it loses it.
    void offer(const QString& type, const QByteArray& bytes)
    {
        // The earlier xclip stays until the new one has taken over, so that the clipboard changes
        // hands once and never passes through having no owner.
        std::unique_ptr<QProcess> earlier = std::move(m_owner);
        // Qt reads the new owner's types afresh only once it has heard of the change.
        bool changed = false;
        const QObject listening; // disconnects on every way out
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &listening,
                         [&changed](QClipboard::Mode mode) { changed = changed || mode == QClipboard::Clipboard; });
        m_owner = std::make_unique<QProcess>();
        m_owner->setProcessChannelMode(QProcess::MergedChannels);
        m_owner->start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i", "-verbose", "-t", type});
        ASSERT_TRUE(m_owner->waitForStarted(5000));
        m_owner->write(bytes);
        m_owner->closeWriteChannel();
        // With -verbose xclip stays in the foreground and says when it owns the selection.
        QByteArray said;
        const QDeadlineTimer deadline(10s);
        while (!said.contains("Waiting for selection requests") && !deadline.hasExpired()) {
            m_owner->waitForReadyRead(100);
            said += m_owner->readAll();
        }
        ASSERT_TRUE(said.contains("Waiting for selection requests")) << said.constData();
        const QDeadlineTimer heard(5s);
        while (!changed && !heard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(changed) << "no word of the new owner";
        stop(earlier);
        ASSERT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
    }

private:
    static void stop(std::unique_ptr<QProcess>& process)
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        process.reset();
    }

    std::unique_ptr<QProcess> m_owner;
};

using brackwen::testing::ClipboardTurn;

class PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "the clipboard tests need an X display";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "xclip is not installed";
        // While this process waited for its turn, news of the other processes' clipboard
        // changes queued up here, and the last owner may still be closing. A copy of ours
        // takes the clipboard from it; a second one waits for a round trip to the X server
        // and so reads all news up to the first: a change seen from now on is this test's.
        pasteboard.copyText(QStringLiteral("turn taken"));
        pasteboard.copyText(QStringLiteral("turn taken"));
    }

    ClipboardTurn turn; // first in, last out
    LivePasteboard pasteboard;
    Xclip xclip;
};

// A fake that answers only readImage().
class ImageOnly : public Pasteboarding {
public:
    std::optional<ImageDecoder::Decoded> image;

    void copyImage(const QByteArray&) override { }
    void copyPendingImage(const QFuture<QByteArray>&) override { }
    void copyText(const QString&) override { }
    void copyFile(const QString&) override { }
    std::optional<ImageDecoder::Decoded> readImage() const override { return image; }
};

} // namespace

TEST(PasteboardingTest, HasImageDefaultsToWhetherAnImageCanBeRead)
{
    ImageOnly fake;
    EXPECT_FALSE(fake.hasImage());
    fake.image = ImageDecoder::Decoded{sample(Qt::red), 1};
    EXPECT_TRUE(fake.hasImage());
}

TEST(LivePasteboardTest, ScaleIsPixelsPerPointRoundedAndAtLeastOne)
{
    struct Case {
        int pixels;
        double points;
        double scale;
    };
    const Case cases[] = {
        {400, 200, 2}, {400, 300, 1}, {400, 0.5, 400}, {400, 0, 400}, {400, 160, 3}, // 2.5 rounds away from zero
        {100, 400, 1}, {0, 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LivePasteboard::scale(c.pixels, c.points), c.scale) << c.pixels << " px over " << c.points << " pt";
}

TEST_F(PasteboardTest, CopiedPngReachesOtherProgramsByteForByte)
{
    pasteboard.copyText(QStringLiteral("earlier text"));
    const QByteArray png = encoded(sample(Qt::blue, 300, 200), "PNG");
    pasteboard.copyImage(png);

    EXPECT_EQ(xclip.read(QStringLiteral("image/png")), png);
    const QByteArrayList targets = xclip.read(QStringLiteral("TARGETS")).split('\n');
    EXPECT_TRUE(targets.contains("image/png"));
    for (const char* text : {"text/plain", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_FALSE(targets.contains(text)) << "the earlier text is still offered as " << text;
    EXPECT_TRUE(xclip.read(QStringLiteral("UTF8_STRING")).isEmpty());
}

TEST_F(PasteboardTest, CopiedPngReadsBackWithQtsImageTypeToo)
{
    const QImage image = sample(Qt::darkGreen);
    pasteboard.copyImage(encoded(image, "PNG"));

    ASSERT_TRUE(pasteboard.hasImage());
    const auto decoded = pasteboard.readImage();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(samePixels(decoded->image, image));
    EXPECT_EQ(decoded->scale, 1);
    EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image(), image));
}

// A window capture: opaque in the middle, its shadow on transparency around. Every image type
// offered carries that transparency or shows white there, never black.
TEST_F(PasteboardTest, ImageTypesWithoutAlphaShowTransparencyAsWhite)
{
    QImage window(40, 30, QImage::Format_ARGB32);
    window.fill(Qt::transparent);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x)
            window.setPixelColor(x, y, QColor(30, 60, 200));
    pasteboard.copyImage(encoded(window, "PNG"));

    int checked = 0;
    for (const QByteArray& target : xclip.read(QStringLiteral("TARGETS")).split('\n')) {
        if (!target.startsWith("image/"))
            continue;
        const QByteArray bytes = xclip.read(QString::fromLatin1(target));
        const QImage read = QImage::fromData(bytes);
        if (read.isNull())
            continue;
        // Icon formats make a square icon of their own size.
        if (read.size() != window.size())
            continue;
        ++checked;
        const QColor corner = read.pixelColor(2, 2);
        const bool white = corner.red() > 245 && corner.green() > 245 && corner.blue() > 245;
        EXPECT_TRUE(corner.alpha() == 0 || white)
            << target.constData() << " shows " << qPrintable(corner.name(QColor::HexArgb));
        // Grey and black-and-white formats have no blue to keep; JPEG keeps it roughly.
        const QColor middle = read.pixelColor(20, 15);
        const bool colours = !read.isGrayscale() && middle != QColor(Qt::black) && middle != QColor(Qt::white);
        if (colours) {
            EXPECT_LT(std::abs(middle.blue() - 200) + std::abs(middle.red() - 30), 40) << target.constData();
        }
    }
    EXPECT_GE(checked, 3) << "PNG, JPEG and BMP at least";
}

TEST_F(PasteboardTest, CopiedTextAndFileReachOtherPrograms)
{
    const QString text = QStringLiteral("Grüße, ✓ line one\nline two");
    pasteboard.copyText(text);
    EXPECT_EQ(QString::fromUtf8(xclip.read(QStringLiteral("UTF8_STRING"))), text);
    EXPECT_TRUE(xclip.read(QStringLiteral("TARGETS")).split('\n').contains("text/plain"));
    EXPECT_FALSE(pasteboard.hasImage());

    pasteboard.copyFile(QStringLiteral("/tmp/Shared Captures/Screenshot 1.png"));
    EXPECT_EQ(xclip.read(QStringLiteral("text/uri-list")).trimmed(),
              QByteArray("file:///tmp/Shared%20Captures/Screenshot%201.png"));
    EXPECT_FALSE(xclip.read(QStringLiteral("UTF8_STRING")).contains("Grüße")) << "the earlier text is still offered";
}

TEST_F(PasteboardTest, ImagesCopiedByAnotherProgramAreRead)
{
    struct Case {
        const char* type;
        const char* format;
    };
    const Case cases[] = {{"image/png", "PNG"}, {"image/tiff", "TIFF"}, {"image/bmp", "BMP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QImage image = sample(Qt::magenta, 64, 48);
        xclip.offer(QString::fromLatin1(c.type), encoded(image, c.format));
        EXPECT_TRUE(pasteboard.hasImage());
        const auto decoded = pasteboard.readImage();
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(samePixels(decoded->image, image));
    }
}

TEST_F(PasteboardTest, TextOrBrokenImageDataIsNoImage)
{
    xclip.offer(QStringLiteral("UTF8_STRING"), "just text");
    EXPECT_FALSE(pasteboard.hasImage());
    EXPECT_FALSE(pasteboard.readImage());

    xclip.offer(QStringLiteral("image/png"), "not a PNG at all");
    EXPECT_FALSE(pasteboard.readImage());
}

TEST_F(PasteboardTest, CopyingWorksAfterAnotherProgramTookTheClipboard)
{
    pasteboard.copyText(QStringLiteral("ours"));
    xclip.offer(QStringLiteral("UTF8_STRING"), "theirs");
    const QByteArray png = encoded(sample(Qt::cyan), "PNG");
    pasteboard.copyImage(png);
    EXPECT_EQ(xclip.read(QStringLiteral("image/png")), png);

    xclip.offer(QStringLiteral("UTF8_STRING"), "theirs again");
    pasteboard.copyText(QStringLiteral("ours again"));
    EXPECT_EQ(xclip.read(QStringLiteral("UTF8_STRING")), "ours again");
}

TEST_F(PasteboardTest, PngIsPreferredToTiff)
{
    const QImage png = sample(Qt::red);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/tiff"), encoded(sample(Qt::blue), "TIFF"));
    data->setData(QStringLiteral("image/png"), encoded(png, "PNG"));
    // Qt claims the clipboard with the time of its last X event; a copy of ours brings that
    // up to the server's, so that an earlier owner's later claim cannot win silently.
    pasteboard.copyText(QStringLiteral("before"));
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());

    const auto decoded = pasteboard.readImage();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(samePixels(decoded->image, png));
}

// The clipboard is taken before the PNG is ready; another program that asks meanwhile waits
// for the bytes and gets them whole.
TEST_F(PasteboardTest, PendingPngIsTakenAtOnceAndHandedOutWhenReady)
{
    pasteboard.copyText(QStringLiteral("earlier text"));
    const QByteArray png = encoded(sample(Qt::blue, 300, 200), "PNG");
    QPromise<QByteArray> promise;
    promise.start();
    pasteboard.copyPendingImage(promise.future());
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));

    std::thread encoder([&promise, png] {
        std::this_thread::sleep_for(300ms);
        promise.addResult(png);
        promise.finish();
    });
    const QByteArray read = xclip.read(QStringLiteral("image/png"));
    encoder.join();
    EXPECT_EQ(read, png);
}

TEST_F(PasteboardTest, PendingPngThatComesToNothingLeavesTheClipboardEmpty)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "empty bytes");
        pasteboard.copyText(QStringLiteral("earlier text"));
        QPromise<QByteArray> promise;
        promise.start();
        pasteboard.copyPendingImage(promise.future());
        if (cancelled) {
            promise.future().cancel();
        } else {
            promise.addResult(QByteArray());
        }
        promise.finish();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        EXPECT_FALSE(pasteboard.hasImage());
        EXPECT_TRUE(xclip.read(QStringLiteral("image/png")).isEmpty());
        EXPECT_FALSE(xclip.read(QStringLiteral("UTF8_STRING")).contains("earlier text"));
    }
}

// A pending PNG that came to nothing must not clear what another program copied since.
TEST_F(PasteboardTest, PendingPngLeavesALaterCopyAlone)
{
    QPromise<QByteArray> promise;
    promise.start();
    pasteboard.copyPendingImage(promise.future());
    xclip.offer(QStringLiteral("UTF8_STRING"), "theirs");
    promise.addResult(QByteArray());
    promise.finish();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(xclip.read(QStringLiteral("UTF8_STRING")), "theirs");
}

TEST_F(PasteboardTest, EmptyClipboardHasNoImage)
{
    pasteboard.copyImage(encoded(sample(Qt::red), "PNG"));
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(pasteboard.hasImage());
    EXPECT_FALSE(pasteboard.readImage());
}
