/*
 * Checks how a text recogniser chooses between a main reader that gives lines and a fallback that
 * gives a transcript, while a third reader looks for codes. Most tests set delays and answers on a
 * shared set of fake readers, run a recognition on the event loop, then compare the outcome, the
 * log messages and what the readers were called with. The choice depends on two time limits, a
 * short one before the main reader has proved itself and a longer one after, so a delay set
 * between the two shows which limit was in force. The later tests look at the drawn sample
 * picture, at the waiting primitive on its own, and at the live readers with a real page.
 */
#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/tests/Text/RecognitionTestSupport.h"
#include "Tarnwick/Platform/tests/Text/UiTextScreenshot.h"

#include <QPainter>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <thread>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Lines = QList<RecognizedLine>;

// Short limits: the main reader gets 120 ms until it has answered once, 400 ms afterwards.
constexpr std::chrono::milliseconds preparing{120};
// A delay of 250 ms, used in many tests, lies between the two limits: it is too late for a
// recogniser that is not ready and in time for one that is. A delay of 700 ms is too late for
// both. Changing either limit means checking these delays too.
constexpr std::chrono::milliseconds whenReady{400};

// The main reader's default answer; tests compare whole outcomes against it, so a result built
// from these lines can't be confused with the fallback's transcript.
const Lines someLines{{QStringLiteral("Quarterly report"), Rect(0.1, 0.8, 0.5, 0.05)}};

// Readers whose answers and delays each test sets; they note how they were called. Their
// answers come from timers on this thread, so races between them and the limits are decided
// by the delays alone.
struct FakeReaders {
    // Delays and answers are read when a reader is called, not when the recogniser is built, so a
    // test can change them between recognitions. A reading already under way keeps the delay it
    // started with.
    std::chrono::milliseconds visionDelay{0};
    ReaderAnswer<Lines> vision = someLines;
    std::chrono::milliseconds liveTextDelay{0};
    ReaderAnswer<QString> liveText = QStringLiteral("the fallback transcript");
    std::chrono::milliseconds codesDelay{0};
    ReaderAnswer<QStringList> codes = QStringList{QStringLiteral("https://example.com")};

    std::vector<QImage> visionImages;
    // Stop tokens are kept in call order, so index 0 belongs to the first reading. A test can look
    // at them after the recognition has ended to see whether its reading was told to stop.
    std::vector<CancellationToken> visionStops;
    std::vector<CancellationToken> codesStops;
    int liveTextCalls = 0;

    // Each lambda holds a share of the fakes, so they stay alive as long as any recogniser that
    // may still call them, and the test sees the calls through its own pointer.
    static VisionTextRecognizer::Readers readers(const std::shared_ptr<FakeReaders>& fakes)
    {
        // The order matters: main reader, fallback, codes. The prepare and sample functions are
        // not set here; tests that need them assign them on the returned value.
        return {
            [fakes](const QImage& image, const CancellationToken& stop) {
                fakes->visionImages.push_back(image);
                fakes->visionStops.push_back(stop);
                return answerAfter(fakes->visionDelay, fakes->vision);
            },
            [fakes](const QImage&, const CancellationToken&) {
                ++fakes->liveTextCalls;
                return answerAfter(fakes->liveTextDelay, fakes->liveText);
            },
            [fakes](const QImage&, const CancellationToken& stop) {
                fakes->codesStops.push_back(stop);
                return answerAfter(fakes->codesDelay, fakes->codes);
            },
        };
    }
};

class VisionTextRecognizerTest : public ::testing::Test {
protected:
    // Must be declared before the recogniser, whose initialiser uses it: members are built in the
    // order they are declared.
    std::shared_ptr<FakeReaders> fakes = std::make_shared<FakeReaders>();
    VisionTextRecognizer recognizer{FakeReaders::readers(fakes), preparing, whenReady};
    QImage image{64, 32, QImage::Format_RGBA8888_Premultiplied};

    // Runs one recognition to its end on the test's event loop. If nothing arrives within 10 s the
    // test is marked as failed and an error outcome is returned, so that callers can compare the
    // value without checking for an empty one.
    RecognitionOutcome recognize(CancellationToken cancel = {})
    {
        std::optional<RecognitionOutcome> outcome = awaitWithin(recognizer.recognize(image, cancel), 10s);
        if (!outcome) {
            ADD_FAILURE() << "the recognition did not end";
            return {TextRecognitionError{QStringLiteral("did not end")}};
        }
        return *outcome;
    }

    // A recognition whose main reader answers at once, so that the recogniser is ready.
    void becomeReady()
    {
        // The delay the test had set is put aside, so that the answer comes well within the short
        // limit, and put back at the end. The main reader's answer is left as it is, so it must be
        // lines and not an error when this is called.
        const auto delay = std::exchange(fakes->visionDelay, std::chrono::milliseconds(0));
        ASSERT_NE(recognize().result(), nullptr);
        ASSERT_TRUE(recognizer.isReady());
        fakes->visionDelay = delay;
    }
};

// The outcome expected when the main reader answered: no transcript at all, which differs from an
// empty one.
RecognitionOutcome fromLines(const Lines& lines, const QStringList& codes)
{
    return {RecognitionResult{lines, codes, std::nullopt}};
}

// The outcome expected when the fallback answered: the lines are empty and the transcript is set.
RecognitionOutcome fromTranscript(const QString& transcript, const QStringList& codes)
{
    return {RecognitionResult{{}, codes, transcript}};
}

// Keeps the messages that start with "[ocr] " and puts the level in front, so level and text are
// compared together: level INFO and message "[ocr] x" give "INFO [ocr] x". Other messages logged
// meanwhile don't disturb the tests.
std::vector<QString> ocrMessages(const std::vector<LogCapture::Line>& lines)
{
    std::vector<QString> messages;
    for (const auto& line : lines) {
        if (line.message.startsWith(QStringLiteral("[ocr] ")))
            messages.push_back(line.level + QLatin1Char(' ') + line.message);
    }
    return messages;
}

} // namespace

TEST_F(VisionTextRecognizerTest, AMainReaderThatAnswersInTimeGivesLinesAndCodes)
{
    fakes->codesDelay = 60ms;  // the codes are waited for even when the lines come first
    EXPECT_EQ(recognize(), fromLines(someLines, {QStringLiteral("https://example.com")}));
    EXPECT_EQ(fakes->liveTextCalls, 0);
    EXPECT_TRUE(recognizer.isReady());
}

TEST_F(VisionTextRecognizerTest, FirstRecognitionGivesUpEarlyThenTheNextWaitsLonger)
{
    LogCapture log;
    // Past the 120 ms of the first recognition but within the 400 ms of a later one, so the same
    // delay gives the transcript first and the lines afterwards.
    fakes->visionDelay = 250ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(recognize(), fromTranscript(QStringLiteral("the fallback transcript"), {QStringLiteral("https://example.com")}));
    EXPECT_GE(clock.elapsed(), preparing.count());
    // The outcome came before the main reader's answer was due at 250 ms, so the fallback did not
    // wait for that reading to end.
    EXPECT_LT(clock.elapsed(), 250);
    EXPECT_FALSE(recognizer.isReady());
    EXPECT_EQ(ocrMessages(log.lines()),
              std::vector<QString>{QStringLiteral("INFO [ocr] OCR: Vision is still preparing its model, Live Text answers")});

    // The late reading goes on and, once it succeeds, makes the recogniser ready.
    spin(250ms);
    // At least 120 ms went by in the recognition and 250 ms in the spin, so the reading begun at
    // the start, due at 250 ms, has been answered.
    EXPECT_TRUE(recognizer.isReady());
    EXPECT_EQ(recognize(), fromLines(someLines, {QStringLiteral("https://example.com")}));
    // The one call is from the first recognition; the second got its lines in time and did not ask
    // the fallback.
    EXPECT_EQ(fakes->liveTextCalls, 1);
}

// The text hot key loads the engines ahead, while the area is picked: the first reading then
// waits as long as later ones, and gives its lines rather than the fallback's transcript.
TEST_F(VisionTextRecognizerTest, APreparedFirstRecognitionWaitsAsLongAsLaterOnes)
{
    // Captured by reference below, so it has to outlive the recogniser; being declared first, it
    // is destroyed last.
    int prepared = 0;
    auto readers = FakeReaders::readers(fakes);
    readers.prepare = [&] { ++prepared; };
    VisionTextRecognizer ahead(readers, preparing, whenReady);
    fakes->visionDelay = 250ms;
    // No reading has succeeded yet, so without this call the limit would be 120 ms and the 250 ms
    // reading would lose to the fallback.
    ahead.prepare();
    EXPECT_EQ(prepared, 1);
    const std::optional<RecognitionOutcome> outcome = awaitWithin(ahead.recognize(image, {}), 10s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, fromLines(someLines, {QStringLiteral("https://example.com")}));
    EXPECT_EQ(fakes->liveTextCalls, 0);
}

TEST_F(VisionTextRecognizerTest, AReadyMainReaderThatIsLateIsTakingTooLong)
{
    // Done before the log capture starts, so that the capture holds just what the late recognition
    // logs.
    becomeReady();
    LogCapture log;
    // Longer than the 400 ms a ready recogniser waits. The message differs from the one for a
    // model still being prepared, which shows that the recogniser knew it was ready.
    fakes->visionDelay = 700ms;
    EXPECT_EQ(recognize(), fromTranscript(QStringLiteral("the fallback transcript"), {QStringLiteral("https://example.com")}));
    EXPECT_EQ(ocrMessages(log.lines()),
              std::vector<QString>{QStringLiteral("INFO [ocr] OCR: Vision is taking too long, Live Text answers")});
}

// A thread held up past both the answer and the limit meets them in one turn, the limit's
// notice first: the answer was in before the limit, so it counts.
TEST_F(VisionTextRecognizerTest, AnAnswerInBeforeTheLimitCountsThoughItsNoticeComesAfter)
{
    becomeReady();
    fakes->visionDelay = 250ms;
    QCoro::Task<RecognitionOutcome> recognizing = recognizer.recognize(image, {});
    // Sleeping blocks the event loop for 400 + 200 = 600 ms, so the answer due at 250 ms and the
    // limit at 400 ms are both overdue when the loop runs again.
    std::this_thread::sleep_for(whenReady + 200ms);
    const std::optional<RecognitionOutcome> outcome = awaitWithin(std::move(recognizing), 10s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, fromLines(someLines, {QStringLiteral("https://example.com")}));
    EXPECT_EQ(fakes->liveTextCalls, 0);
}

TEST_F(VisionTextRecognizerTest, TheFirstFailureOfTheMainReaderIsReportedAndLaterOnesOnlyLogged)
{
    LogCapture log;
    fakes->vision = TextRecognitionError{QStringLiteral("engine broken")};
    const RecognitionOutcome expected = fromTranscript(QStringLiteral("the fallback transcript"), {QStringLiteral("https://example.com")});
    EXPECT_EQ(recognize(), expected);
    // The same failure a second time gives the user the same outcome; only the logging differs.
    EXPECT_EQ(recognize(), expected);
    const QString message = QStringLiteral("[ocr] OCR: Vision failed, Live Text answers: engine broken");
    // The text is the same both times, but the level drops from ERROR to INFO after the first
    // failure, and the list of reports below holds a single entry for the two.
    EXPECT_EQ(ocrMessages(log.lines()), (std::vector<QString>{QStringLiteral("ERROR ") + message, QStringLiteral("INFO ") + message}));
    EXPECT_EQ(log.reports(), (std::vector<std::pair<QString, kestrin::ReportPolicy>>{{message, kestrin::ReportPolicy::always}}));
    EXPECT_FALSE(recognizer.isReady());
}

// An error from the code reader turns into an empty list of codes and doesn't spoil the text that
// was read.
TEST_F(VisionTextRecognizerTest, AFailingCodeReaderOnlyMeansNoCodes)
{
    fakes->codes = TextRecognitionError{QStringLiteral("no codes today")};
    EXPECT_EQ(recognize(), fromLines(someLines, {}));

    fakes->visionDelay = 250ms;
    EXPECT_EQ(recognize(), fromLines(someLines, {}));  // ready now: 400 ms are enough
}

TEST_F(VisionTextRecognizerTest, AFailingFallbackEndsTheRecognitionWithItsError)
{
    LogCapture log;
    fakes->visionDelay = 250ms;
    fakes->liveText = TextRecognitionError{QStringLiteral("no transcript")};
    // Long enough that the codes are still being read when the fallback fails, soon after the 120
    // ms limit. The recognition then has to stop that reading, as the token shows.
    fakes->codesDelay = 500ms;
    EXPECT_EQ(recognize(), RecognitionOutcome{TextRecognitionError{QStringLiteral("no transcript")}});
    ASSERT_EQ(fakes->codesStops.size(), 1u);
    EXPECT_TRUE(fakes->codesStops[0].isCancelled());
    EXPECT_TRUE(log.reports().empty());
}

TEST_F(VisionTextRecognizerTest, ACancelledRecognitionAnswersPromptlyAndQuietly)
{
    LogCapture log;
    // With limits of 5 s and a reading of 2 s, the cancellation at 30 ms is the first thing that
    // can end the wait.
    VisionTextRecognizer patient(FakeReaders::readers(fakes), 5s, 5s);
    fakes->visionDelay = 2s;
    // An error here would be logged and reported if it were taken as the main reader's failure, so
    // the empty log below shows that a cancelled recognition doesn't treat it so.
    fakes->vision = TextRecognitionError{QStringLiteral("would have failed")};
    const CancellationToken cancel;
    // The lambda holds a copy of the token; copies share their state, so cancelling this one
    // cancels the recognition that was given the other.
    QTimer::singleShot(30ms, [cancel] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const std::optional<RecognitionOutcome> outcome = awaitWithin(patient.recognize(image, cancel), 10s);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->isCancelled()) << ::testing::PrintToString(*outcome);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(fakes->liveTextCalls, 0);
    ASSERT_EQ(fakes->codesStops.size(), 1u);
    EXPECT_TRUE(fakes->codesStops[0].isCancelled());
    EXPECT_TRUE(ocrMessages(log.lines()).empty());
    EXPECT_TRUE(log.reports().empty());
}

TEST_F(VisionTextRecognizerTest, ARecognitionCancelledBeforeItStartsNeverWaits)
{
    const CancellationToken cancel;
    cancel.cancel();
    fakes->visionDelay = 300ms;
    EXPECT_TRUE(recognize(cancel).isCancelled());
    // The reading takes 300 ms and the limit is 120 ms, so a recognition that had gone on waiting
    // would have asked the fallback.
    EXPECT_EQ(fakes->liveTextCalls, 0);
}

TEST_F(VisionTextRecognizerTest, ANewerRecognitionStopsTheReadingOfACancelledOne)
{
    VisionTextRecognizer patient(FakeReaders::readers(fakes), 5s, 5s);
    fakes->visionDelay = 1s;
    const CancellationToken first;
    // Both tasks are kept unawaited, so two readings are under way when the third recognition
    // starts.
    QCoro::Task<RecognitionOutcome> running = patient.recognize(image, first);
    const CancellationToken concurrent;
    QCoro::Task<RecognitionOutcome> alongside = patient.recognize(image, concurrent);

    // What the text-capture controller does when the user asks again: cancel, then start.
    first.cancel();
    // Affects the next reading alone; the two already started keep their 1 s.
    fakes->visionDelay = 0ms;
    const std::optional<RecognitionOutcome> newer = awaitWithin(patient.recognize(image, CancellationToken()), 2s);
    ASSERT_TRUE(newer);
    EXPECT_EQ(*newer, fromLines(someLines, {QStringLiteral("https://example.com")}));

    // In the order of the calls: the cancelled recognition, the one alongside it, and the newer
    // one. The size is asserted first because the checks below index into the vector.
    ASSERT_EQ(fakes->visionStops.size(), 3u);
    EXPECT_TRUE(fakes->visionStops[0].isCancelled());   // its caller had gone
    EXPECT_FALSE(fakes->visionStops[1].isCancelled());  // still awaited
    EXPECT_FALSE(fakes->visionStops[2].isCancelled());
    const std::optional<RecognitionOutcome> cancelled = awaitWithin(std::move(running), 2s);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isCancelled());
    // Ends the recognition still running and waits for it, so that no task is left unfinished when
    // the recogniser goes out of scope.
    concurrent.cancel();
    ASSERT_TRUE(awaitWithin(std::move(alongside), 2s));
}

TEST_F(VisionTextRecognizerTest, WarmUpReadsTheSampleOnceAndMakesTheRecogniserReady)
{
    LogCapture log;
    ASSERT_TRUE(awaitWithin(recognizer.warmUp()));
    EXPECT_TRUE(recognizer.isReady());
    ASSERT_EQ(fakes->visionImages.size(), 1u);
    // The size of the picture drawn by sampleImage(), which shows that the warm-up gave the sample
    // to the main reader.
    EXPECT_EQ(fakes->visionImages[0].size(), QSize(480, 64));
    const std::vector<QString> messages = ocrMessages(log.lines());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^INFO \\[ocr\\] OCR: the text model is ready \\(\\d+\\.\\d+ seconds\\)$"))
                    .match(messages[0])
                    .hasMatch())
        << qPrintable(messages[0]);

    // A second warm-up still completes, but the count below stays at 1: a ready recogniser doesn't
    // read the sample again.
    ASSERT_TRUE(awaitWithin(recognizer.warmUp()));
    EXPECT_EQ(fakes->visionImages.size(), 1u);
}

TEST_F(VisionTextRecognizerTest, AFailedWarmUpLeavesTheShortLimit)
{
    LogCapture log;
    fakes->vision = TextRecognitionError{QStringLiteral("no languages")};
    ASSERT_TRUE(awaitWithin(recognizer.warmUp()));
    EXPECT_FALSE(recognizer.isReady());
    EXPECT_EQ(ocrMessages(log.lines()),
              std::vector<QString>{QStringLiteral("INFO [ocr] OCR: getting the text model ready failed: no languages")});
    EXPECT_TRUE(log.reports().empty());

    // The reader works again but takes 250 ms. Getting the transcript shows that the limit is
    // still 120 ms, since 400 ms would have given the lines.
    fakes->vision = someLines;
    fakes->visionDelay = 250ms;
    EXPECT_EQ(recognize(), fromTranscript(QStringLiteral("the fallback transcript"), {QStringLiteral("https://example.com")}));
}

// A main reader that draws the sample where it runs is asked for that, and nothing is drawn
// here. Once it has read it, the first recognition waits the longer limit for its lines; a
// failed warm-up is only logged and leaves the short limit, so the fallback answers.
TEST_F(VisionTextRecognizerTest, AReaderThatDrawsTheSampleIsWarmedUpWithIt)
{
    // What the sample function answers, and what should follow from it: readiness, the one log
    // message as a pattern, and the outcome of the first recognition.
    struct Case {
        const char* name;
        ReaderAnswer<Lines> sample;
        bool ready;
        QString message;
        RecognitionOutcome first;
    };
    const QStringList codes{QStringLiteral("https://example.com")};
    const std::vector<Case> cases{
        {"read", someLines, true, QStringLiteral("^INFO \\[ocr\\] OCR: the text model is ready \\(\\d+\\.\\d+ seconds\\)$"),
         fromLines(someLines, codes)},
        {"failed", TextRecognitionError{QStringLiteral("the text reader ended (status 2)")}, false,
         QStringLiteral("^INFO \\[ocr\\] OCR: getting the text model ready failed: the text reader ended \\(status 2\\)$"),
         fromTranscript(QStringLiteral("the fallback transcript"), codes)},
    };
    for (const Case& c : cases) {
        // Fresh fakes and a fresh recogniser for each case, since readiness lasts and would carry
        // over from the case "read" to the case "failed".
        const auto fake = std::make_shared<FakeReaders>();
        int samples = 0;
        VisionTextRecognizer::Readers readers = FakeReaders::readers(fake);
        // The counter is captured by reference and the answer by copy. The counter is declared
        // before the recogniser and so outlives it.
        readers.sample = [&samples, answer = c.sample] {
            ++samples;
            return answerAfter(std::chrono::milliseconds(0), answer);
        };
        VisionTextRecognizer warmed(readers, preparing, whenReady);
        LogCapture log;
        ASSERT_TRUE(awaitWithin(warmed.warmUp())) << c.name;
        EXPECT_EQ(samples, 1) << c.name;
        // The main reader was given no picture: the sample function took the place of drawing one
        // here and passing it on.
        EXPECT_TRUE(fake->visionImages.empty()) << c.name;
        EXPECT_EQ(warmed.isReady(), c.ready) << c.name;
        const std::vector<QString> messages = ocrMessages(log.lines());
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_TRUE(QRegularExpression(c.message).match(messages[0]).hasMatch()) << qPrintable(messages[0]);
        EXPECT_TRUE(log.reports().empty()) << c.name;

        // Between the two limits, so the case "read" gets its lines and the case "failed" gets the
        // transcript.
        fake->visionDelay = 250ms;
        const std::optional<RecognitionOutcome> first = awaitWithin(warmed.recognize(image, {}), 10s);
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(*first, c.first) << c.name;
    }
}

TEST(VisionTextRecognizerSample, IsWhiteWithDarkTextOnTheBaseline)
{
    const std::optional<QImage> sample = VisionTextRecognizer::sampleImage();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->size(), QSize(480, 64));
    // Bounds of the dark pixels, starting at values that can't come from a pixel. If the sample
    // had no text they would stay at 64, -1 and 480, and the checks below would fail.
    int top = 64, bottom = -1, left = 480;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 480; ++x) {
            const QRgb pixel = sample->pixel(x, y);
            ASSERT_EQ(qAlpha(pixel), 255);
            // Counts only pixels darker than mid-grey, so the faint smoothed edges of the letters
            // don't widen the bounds.
            if (qGray(pixel) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
            }
        }
    }
    // Letters of a 28-pixel font stand on the baseline at y = 44; "р" reaches below it.
    EXPECT_NEAR(left, 16, 4);
    // The topmost dark row lies between 14 and 28, which is 30 to 16 pixels above the baseline at
    // 44.
    EXPECT_GE(top, 14);
    EXPECT_LE(top, 28);
    // Some dark pixels must lie below the baseline, by 11 rows at most (44 + 11 = 55). This also
    // shows that the descender isn't cut off by the picture's edge at 64.
    EXPECT_GT(bottom, 44);
    EXPECT_LT(bottom, 56);
}

// The answer is true when the job ends first, and false when the limit passes or the token is
// cancelled before that.
TEST(VisionTextRecognizerFinishes, AnswersByWhicheverComesFirst)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds job;
        // Empty means that there is no limit and the job is waited for however long it takes.
        std::optional<std::chrono::milliseconds> limit;
        bool cancelledBefore;
        bool expected;
    };
    const Case cases[] = {
        {"job first", 20ms, 300ms, false, true},
        {"limit first", 300ms, 20ms, false, false},
        {"no limit", 150ms, std::nullopt, false, true},
        {"cancelled before", 20ms, 300ms, true, false},
    };
    for (const Case& c : cases) {
        const CancellationToken cancel;
        if (c.cancelledBefore)
            cancel.cancel();
        const auto job = answerAfter<QStringList>(c.job, QStringList());
        // Compared as an optional, so that a wait that itself runs out after 2 s, giving an empty
        // value, isn't mistaken for the answer false.
        EXPECT_EQ(awaitWithin(VisionTextRecognizer::finishes(job, c.limit, cancel), 2s), std::optional(c.expected))
            << c.name;
    }
}

TEST(VisionTextRecognizerLive, WarmsUpThenReadsTextAndCodesAndNothingFromABlankPicture)
{
    LogCapture log;
    // The main reader is waited for as long as a machine beside a CPU hog needs: the fallback
    // when it is late is the fakes' to show.
    VisionTextRecognizer recognizer(VisionTextRecognizer::Readers::live(), 1200ms, 90s);
    ASSERT_TRUE(awaitWithin(recognizer.warmUp(), 90s));
    EXPECT_TRUE(recognizer.isReady());
    // The sample is read at background priority, then the model is ready.
    const std::vector<QString> messages = ocrMessages(log.lines());
    ASSERT_EQ(messages.size(), 2u);
    // The order counts: the priority is logged for the reading of the sample, and readiness only
    // once that has succeeded.
    EXPECT_EQ(messages[0], QStringLiteral("INFO [ocr] OCR: the sample is read at nice 19, idle policy"));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("INFO [ocr] OCR: the text model is ready ("))) << qPrintable(messages[1]);

    // A note with a QR code beside its text.
    QImage page = textLines({QStringLiteral("Meeting room booking"), QStringLiteral("Scan the code to confirm")}, 20,
                            Qt::black, Qt::white, 900);
    const ZXing::BitMatrix code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(8).encode(std::wstring(L"ROOM-7"), 120, 120);
    {
        // The inner scope ends the painter before the page is handed to the recogniser; an image
        // should not be used elsewhere while a painter is still active on it.
        QPainter painter(&page);
        for (int y = 0; y < code.height(); ++y) {
            for (int x = 0; x < code.width(); ++x) {
                // Each set bit of the matrix becomes one black pixel, shifted by (700, 10) to
                // stand beside the text. The margin needs no painting, as the page is white
                // already.
                if (code.get(x, y))
                    painter.fillRect(700 + x, 10 + y, 1, 1, Qt::black);
            }
        }
    }
    const std::optional<RecognitionOutcome> read = awaitWithin(recognizer.recognize(page, CancellationToken()), 90s);
    ASSERT_TRUE(read && read->result()) << (read ? ::testing::PrintToString(*read) : std::string("no answer"));
    EXPECT_EQ(read->result()->barcodes, QStringList{QStringLiteral("ROOM-7")});
    EXPECT_EQ(read->result()->transcript, std::nullopt);
    const QString text = TextAssembly::join(read->result()->lines, true);
    // A real engine may misread a word, so most of the words are asked for and not an exact text.
    EXPECT_GE(wordRecall(comparableWords(QStringLiteral("Meeting room booking Scan the code to confirm")), text), 0.8)
        << qPrintable(text);

    QImage blank(800, 600, QImage::Format_RGBA8888_Premultiplied);
    blank.fill(Qt::white);
    const std::optional<RecognitionOutcome> nothing = awaitWithin(recognizer.recognize(blank, CancellationToken()), 90s);
    ASSERT_TRUE(nothing && nothing->result()) << (nothing ? ::testing::PrintToString(*nothing) : std::string("no answer"));
    // A blank picture is a success with nothing in it, equal to a default result: no lines, no
    // codes and no transcript. It is neither an error nor a reason to report anything.
    EXPECT_EQ(*nothing->result(), RecognitionResult());
    EXPECT_TRUE(log.reports().empty());
}
