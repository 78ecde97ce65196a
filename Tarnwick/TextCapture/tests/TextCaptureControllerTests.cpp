/*
 * Drives the text capture controller with no real clipboard, clock or OCR engine. The fixture
 * hands it a recogniser that holds its answers, a sleeper woken by hand and a pasteboard that
 * records, and gathers the notices it shows. A typical test asks for a recognition, answers it by
 * its index among the recogniser's calls, runs the event loop until a notice arrives, then checks
 * the copied texts and the notices. That order matters: an answer needs its call to exist, and the
 * result comes only once the loop runs.
 */
#include "Tarnwick/TextCapture/TextCaptureController.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/TextCapture/tests/TextCaptureFakes.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/ManualSleeper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace std::chrono_literals;

namespace {

// Copied texts are kept in order, so a test can check what was copied and how often; an empty list
// proves that no text was copied.
class RecordingPasteboard final : public Pasteboarding {
public:
    void copyImage(const QByteArray&) override { ++others; }
    void copyPendingImage(const QFuture<QByteArray>&) override { ++others; }
    void copyText(const QString& text) override { texts.append(text); }
    void copyFile(const QString&) override { ++others; }
    std::optional<ImageDecoder::Decoded> readImage() const override { return std::nullopt; }

    QStringList texts;
    int others = 0;
};

const QString copied = QStringLiteral("Text copied");
const QString progress = QStringLiteral("Recognizing text…");

class TextCaptureTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture and the sleeper is passed by address, so a controller built
    // from these options must not use them after the fixture is gone.
    TextCaptureController::Options options()
    {
        TextCaptureController::Options options;
        options.show = [this](const TextNotice& notice) { notices.push_back(notice); };
        options.sleeper = &sleeper;
        // `chosen` is read when the chooser is called, so a test sets it before recognizeFile();
        // an empty optional plays the user cancelling the choice.
        options.chooseImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(chosen); };
        return options;
    }

    QStringList titles() const
    {
        QStringList list;
        for (const TextNotice& notice : notices)
            list.append(notice.title);
        return list;
    }

    // The pixels are left unset: the fake recogniser stores the picture without looking at it.
    static QImage page() { return QImage(64, 32, QImage::Format_ARGB32); }

    // All lines share one left edge and size, and only `top` varies. The tests list lines in
    // reading order with falling values.
    static RecognizedLine line(const QString& text, double top)
    {
        return {text, Rect(0.1, top, 0.5, 0.1)};
    }

    QString home() const { return qEnvironmentVariable("HOME"); }

    // The path depends on the environment of the test run; with the variable unset it would start
    // at the root directory.
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    RecordingPasteboard pasteboard;
    HeldRecognizer recognizer;
    ManualSleeper sleeper;
    std::vector<TextNotice> notices;
    std::optional<QString> chosen;
    // Declared last, so that everything it is handed is built before it and destroyed after it.
    TextCaptureController controller{recognizer, pasteboard, settings, options()};
};

// The clipboard keeps the line breaks, while the toast shows the same three lines joined by
// spaces.
TEST_F(TextCaptureTest, CopiesTheTextAndTellsWithTheTextOnOneLine)
{
    controller.recognize(page());
    // No event loop has run yet, so the call must reach the recogniser before recognize() returns.
    // The other tests that answer at once rely on this too.
    ASSERT_EQ(recognizer.calls.size(), 1u);
    recognizer.answer(0, recognized({line(QStringLiteral("first"), 0.8), line(QStringLiteral("second"), 0.6),
                                     line(QStringLiteral("third"), 0.4)}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));

    EXPECT_EQ(pasteboard.texts, QStringList{QStringLiteral("first\nsecond\nthird")});
    EXPECT_EQ(notices.back(), (TextNotice{copied, QStringLiteral("first second third"),
                                          QStringLiteral("checkmark.circle.fill")}));
}

TEST_F(TextCaptureTest, LineBreaksFollowTheSetting)
{
    settings.changeScreenshot([](ScreenshotSettings& s) { s.ocrKeepLineBreaks = false; });
    controller.recognize(page());
    // The tops are 0.11 apart and a line is 0.1 high, which leaves a gap of 0.01, against 0.1
    // between the lines of the test above. With the setting off, the break becomes a space.
    recognizer.answer(0, recognized({line(QStringLiteral("one"), 0.8), line(QStringLiteral("two"), 0.69)}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(pasteboard.texts, QStringList{QStringLiteral("one two")});
}

// A code takes precedence over text: "Scan me", recognised in the same picture, is neither copied
// nor shown.
TEST_F(TextCaptureTest, ACodeIsCopiedAsItsPayload)
{
    controller.recognize(page());
    recognizer.answer(0, recognized({line(QStringLiteral("Scan me"), 0.8)}, {QStringLiteral("https://example.com/a")}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(pasteboard.texts, QStringList{QStringLiteral("https://example.com/a")});
    EXPECT_EQ(notices.back().title, QStringLiteral("QR code copied"));
    EXPECT_EQ(notices.back().detail, QStringLiteral("https://example.com/a"));
}

TEST_F(TextCaptureTest, NothingFoundLeavesTheClipboardAlone)
{
    controller.recognize(page());
    recognizer.answer(0, recognized({}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    EXPECT_TRUE(pasteboard.texts.isEmpty());
    // An empty QString equals a null one, so the notice's detail may be either.
    EXPECT_EQ(notices.back(), (TextNotice{QStringLiteral("No text found"), {}, QStringLiteral("exclamationmark.circle.fill")}));
}

TEST_F(TextCaptureTest, AFailureIsLoggedAndTold)
{
    // Set up before the request, so that it is already listening when the failure is logged. The
    // toast's title stays general and the recogniser's reason goes to the log.
    CapturedLog log;
    controller.recognize(page());
    recognizer.answer(0, {TextRecognitionError{QStringLiteral("no Tesseract language data is installed")}});
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    EXPECT_TRUE(pasteboard.texts.isEmpty());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Could not recognize text")});
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("ERROR [ocr] OCR failed: no Tesseract language data is installed")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TextCaptureTest, ANewerRequestCancelsTheOlder)
{
    controller.recognize(page());
    controller.recognize(page());
    ASSERT_EQ(recognizer.calls.size(), 2u);
    // The older call is cancelled through its token as soon as the newer one starts; the fake
    // ignores the token, which lets the test answer the older call all the same.
    EXPECT_TRUE(recognizer.calls[0].cancel.isCancelled());
    EXPECT_FALSE(recognizer.calls[1].cancel.isCancelled());

    // The older one answers anyway, after the newer: its text is dropped.
    recognizer.answer(1, recognized({line(QStringLiteral("newer"), 0.5)}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    recognizer.answer(0, recognized({line(QStringLiteral("older"), 0.5)}));
    // A later request's answer comes after whatever the older one would have shown.
    controller.recognize(page());
    // Index 2, since this is the third call the recogniser received.
    recognizer.answer(2, recognized({line(QStringLiteral("later"), 0.5)}));
    // Had the older answer been shown, the count could reach two with "older" in it, and the
    // comparisons below would fail.
    ASSERT_TRUE(runUntil([&] { return notices.size() == 2; }));

    EXPECT_EQ(pasteboard.texts, (QStringList{QStringLiteral("newer"), QStringLiteral("later")}));
    EXPECT_EQ(titles(), (QStringList{copied, copied}));
}

// Unlike a failure, an outcome of OperationCancelled is not told to the user.
TEST_F(TextCaptureTest, ACancelledOlderRequestShowsNothing)
{
    controller.recognize(page());
    controller.recognize(page());
    recognizer.answer(0, {kestrin::OperationCancelled{}});
    recognizer.answer(1, recognized({line(QStringLiteral("newer"), 0.5)}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(titles(), QStringList{copied}) << "the cancelled answer, given first, showed something";
}

TEST_F(TextCaptureTest, ProgressIsToldOnlyAfterASecond)
{
    controller.recognize(page());
    // Exactly one wait of one second is asked for, and already within recognize().
    ASSERT_EQ(sleeper.requested, std::vector<std::chrono::milliseconds>{1000ms});
    // Ends the wait at once while the recognition is still held, as if a second had passed.
    sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices.back(), (TextNotice{progress, {}, QStringLiteral("text.viewfinder")}));
    recognizer.answer(0, recognized({line(QStringLiteral("slow"), 0.5)}));
    ASSERT_TRUE(runUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(titles(), (QStringList{progress, copied}));
}

TEST_F(TextCaptureTest, AQuickRecognitionNeverTellsProgress)
{
    controller.recognize(page());
    recognizer.answer(0, recognized({line(QStringLiteral("quick"), 0.5)}));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    // The result is already shown, but the progress wait is still pending and has to end without a
    // notice.
    sleeper.wake();
    // Without waiting for the sleeper to empty, the check below could pass merely because the
    // progress step had not resumed yet.
    ASSERT_TRUE(runUntil([&] { return sleeper.waiting() == 0; })) << "the progress wait never resumed";
    EXPECT_EQ(titles(), QStringList{copied});
}

// The refusal needs no event loop and comes before the file is opened: the path names a file the
// test does not create, yet the notice is about videos.
TEST_F(TextCaptureTest, ARecordingIsRefusedAtOnce)
{
    CaptureItem item;
    item.record.mode = CaptureRecord::recordingMode;
    item.historyURL = QUrl::fromLocalFile(home() + QStringLiteral("/missing.mp4"));
    controller.recognize(item);
    EXPECT_TRUE(recognizer.calls.empty());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Text is read from screenshots, not from videos")});
}

TEST_F(TextCaptureTest, AStoredPictureIsDecodedAndRead)
{
    const QString path = home() + QStringLiteral("/capture.png");
    QImage stored(40, 20, QImage::Format_ARGB32);
    stored.fill(Qt::white);
    ASSERT_TRUE(stored.save(path));
    CaptureItem item;
    item.historyURL = QUrl::fromLocalFile(path);
    controller.recognize(item);
    ASSERT_TRUE(runUntil([&] { return !recognizer.calls.empty(); }));
    // The size tells that the stored file was decoded, as page() would give 64 by 32.
    EXPECT_EQ(recognizer.calls[0].image.size(), QSize(40, 20));
}

TEST_F(TextCaptureTest, UnreadablePicturesAndFilesAreTold)
{
    const QString path = home() + QStringLiteral("/broken.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // QFile buffers what is written; closing puts the bytes on disk before the controller reads
    // them.
    file.close();

    CaptureItem item;
    item.historyURL = QUrl::fromLocalFile(path);
    controller.recognize(item);
    // The first request is waited out before the second starts, so that the two cannot overlap and
    // each accounts for one notice.
    ASSERT_TRUE(runUntil([&] { return notices.size() == 1; }));
    chosen = path;
    controller.recognizeFile();
    ASSERT_TRUE(runUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Could not open the image"), QStringLiteral("Could not open the image")}));
    EXPECT_TRUE(recognizer.calls.empty());
}

TEST_F(TextCaptureTest, AChosenFileIsReadAndACancelledChoiceDoesNothing)
{
    // `chosen` is still empty here, so this is the cancelled choice.
    controller.recognizeFile();

    chosen = home() + QStringLiteral("/chosen.png");
    QImage image(30, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(*chosen));
    controller.recognizeFile();
    ASSERT_TRUE(runUntil([&] { return !recognizer.calls.empty(); }));
    ASSERT_EQ(recognizer.calls.size(), 1u) << "the cancelled choice was read too";
    EXPECT_EQ(recognizer.calls[0].image.size(), QSize(30, 10));
    // The recogniser still holds its answer, so any notice here would come from the cancelled
    // choice or from reading the file.
    EXPECT_TRUE(notices.empty());
}

TEST_F(TextCaptureTest, AChosenLinkIsReadThroughToItsPicture)
{
    // The decoder follows no link of its own accord; a link the user chose means its picture.
    const QString target = home() + QStringLiteral("/target.png");
    QImage image(24, 12, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(target));
    chosen = home() + QStringLiteral("/link.png");
    ASSERT_TRUE(QFile::link(target, *chosen));
    controller.recognizeFile();
    // Waiting for a notice as well ends the wait early when the picture is refused, and the
    // assertion below then prints that notice's title.
    ASSERT_TRUE(runUntil([&] { return !recognizer.calls.empty() || !notices.empty(); }));
    ASSERT_EQ(recognizer.calls.size(), 1u) << (notices.empty() ? "" : qPrintable(notices[0].title));
    EXPECT_EQ(recognizer.calls[0].image.size(), QSize(24, 12));
}

// The warm-up waits on the controller's clock, and runs even when the controller is gone by
// then: it holds only the recogniser.
TEST_F(TextCaptureTest, TheWarmUpReadsTheSampleFiveSecondsLater)
{
    // A second controller on the same fakes, so that it can be destroyed in mid-wait while the
    // fixture's own stays alive.
    auto launching = std::make_unique<TextCaptureController>(recognizer, pasteboard, settings, options());
    launching->warmUp();
    EXPECT_EQ(sleeper.requested, std::vector<std::chrono::milliseconds>{5000ms});
    EXPECT_EQ(recognizer.warmUps, 0);
    launching.reset();
    sleeper.wake();
    EXPECT_TRUE(runUntil([&] { return recognizer.warmUps == 1; }));
    EXPECT_TRUE(recognizer.calls.empty());
}

TEST(TextCaptureDetail, ShowsTheStartOfALongTextOnOneLine)
{
    struct Case {
        QString text;
        QString detail;
    };
    const QString long250 = QString(250, QLatin1Char('a'));
    const QString exact200 = QString(200, QLatin1Char('b'));
    // An emoji (two UTF-16 units) across the cut is left out whole.
    const QString emojiAtCut = QString(199, QLatin1Char('c')) + QStringLiteral("😀") + QStringLiteral("tail");
    // A text of exactly 200 units passes uncut; 250 units keep 200 and gain an ellipsis, 201 in
    // all. The emoji takes units 199 and 200 counted from zero, so a cut after 200 units would
    // split its pair, and the text falls back to 199 units and the ellipsis.
    const std::vector<Case> cases{
        {QStringLiteral("a\nb\nc"), QStringLiteral("a b c")},
        {exact200, exact200},
        {long250, QString(200, QLatin1Char('a')) + QChar(0x2026)},
        {emojiAtCut, QString(199, QLatin1Char('c')) + QChar(0x2026)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextCaptureController::detailFor(c.text), c.detail) << c.text.left(20).toStdString();
}

TEST_F(TextCaptureTest, TheToastOfALongPageShowsOnlyItsStart)
{
    // Sixty lines fit the page: the last top is 0.98 - 59 * 0.016 = 0.036, still above zero.
    QList<RecognizedLine> lines;
    for (int i = 0; i < 60; ++i)
        lines.append(line(QStringLiteral("Line number %1 of a long page").arg(i), 0.98 - i * 0.016));
    controller.recognize(page());
    recognizer.answer(0, recognized(lines));
    ASSERT_TRUE(runUntil([&] { return !notices.empty(); }));
    ASSERT_EQ(pasteboard.texts.size(), 1);
    // Ten lines of 28 characters and fifty of 29 make 1730 before any separators, so a copy cut to
    // the toast's length would fail here.
    EXPECT_GT(pasteboard.texts[0].size(), 1500);
    // The one extra unit is the ellipsis that follows a cut text.
    EXPECT_LE(notices.back().detail.size(), TextCaptureController::maxDetailLength + 1);
    EXPECT_TRUE(notices.back().detail.startsWith(QStringLiteral("Line number 0 of a long page Line number 1")));
}

} // namespace
