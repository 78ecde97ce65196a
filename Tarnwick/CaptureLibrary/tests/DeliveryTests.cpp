/*
 * Runs captures through the library's delivery and, in one test, through the renderer alone. A
 * typical test sets the switches, delivers a made-up picture, waits for the outcome and compares
 * the returned item with what reached the fixture's pasteboard, sound, store and change counter.
 * The settings have to be in place before a delivery starts, because it goes by the values it
 * found at that moment. The last two tests steer threads instead: one occupies the global pool,
 * the other holds a history write back until the user's file is under way.
 */
#include "Tarnwick/CaptureLibrary/CaptureRenderer.h"
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include "tests/support/RunUntil.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class DeliveryTest : public LibraryTest { };

// Every thread of the shared pool held until the object goes.
class BusySharedPool {
public:
    // Returns only when the whole pool is parked. Each task reports through m_started as it begins
    // and then blocks on m_release, so one permit per thread proves that none is left free. Work
    // already running in the pool delays the return until it ends, since a task queued behind it
    // cannot report.
    BusySharedPool()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        // Kept in a member so that the destructor hands out exactly as many permits as there are
        // tasks waiting.
        m_threads = pool.maxThreadCount();
        for (int i = 0; i < m_threads; ++i) {
            pool.start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        // With 8 threads this passes after the eighth task has begun. Without it a test could
        // start while some threads were still idle.
        m_started.acquire(m_threads);
    }
    ~BusySharedPool()
    {
        // The permits come first, as waitForDone would otherwise wait for tasks that cannot end.
        // The wait must then finish before the members go, because the tasks use both semaphores
        // through this.
        m_release.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads = 0;
    QSemaphore m_started;
    QSemaphore m_release;
};

// The pattern may match anywhere in a line, so a caller that means the whole line has to write ^
// and $ itself. An empty list matches nothing.
bool linesMatch(const QStringList& lines, const QString& pattern)
{
    const QRegularExpression expression(pattern);
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return expression.match(line).hasMatch(); });
}

} // namespace

// The main road with the settings' own switches: one PNG for clipboard, history and (in
// PNG format) the user's file; the record, the sound, the last item, two notices and the
// log lines.
TEST_F(DeliveryTest, StoresCopiesSavesAndAnnouncesOneCapture)
{
    // PNG makes the user's file comparable with the history's byte for byte; another format would
    // be encoded separately.
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    CapturedLog log;
    const CapturedImage captured = capture(picture(1200, 800));

    const auto delivered = deliver(captured);

    ASSERT_TRUE(delivered);
    const CaptureItem& item = delivered->item;
    EXPECT_FALSE(delivered->saveError);
    const auto stored = readFile(item.historyURL.toLocalFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(QFileInfo(item.historyURL.toLocalFile()).path(), store.historyFolder(item.record));
    // Comparing with a list of one checks two things: there was a single copy, and its bytes are
    // those of the history file.
    ASSERT_EQ(pasteboard.pendingBytes(), std::vector<QByteArray>({*stored}));
    const auto decoded = ImageDecoder::decode(*stored);
    ASSERT_TRUE(decoded);
    // QImage's comparison also looks at the pixel format, and the decoder may choose another one
    // than the capture had, so the original is converted first.
    EXPECT_EQ(decoded->image, captured.image.convertToFormat(decoded->image.format()));

    EXPECT_EQ(item.record.mode, QStringLiteral("area"));
    EXPECT_EQ(item.record.date, captured.date);
    EXPECT_EQ(item.record.pixelWidth, 1200);
    EXPECT_EQ(item.record.pixelHeight, 800);
    EXPECT_EQ(item.record.scale, 1);
    EXPECT_EQ(item.record.appName, QStringLiteral("Files"));
    EXPECT_EQ(item.record.windowTitle, QStringLiteral("Documents"));
    EXPECT_EQ(item.displayID, 7u);
    EXPECT_EQ(item.sourceRect, captured.sourceRect);
    ASSERT_TRUE(item.record.savedFile);
    EXPECT_EQ(readFile(*item.record.savedFile), stored) << "in PNG format the user's file is the history's PNG";
    EXPECT_EQ(QFileInfo(*item.record.savedFile).path(), saveFolderPath());
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);

    EXPECT_EQ(sound.played, std::vector<CaptureSound>({settings.screenshot().shutterSound}));
    EXPECT_EQ(library.lastItem(), item);
    EXPECT_EQ(changes.count(), 2) << "once from the save's record update, once at the end";
    ASSERT_TRUE(delivered->thumbnail);
    // The long side shrinks from 1200 to 800, a factor of 2/3, and 800 x 2/3 = 533.3 gives 533.
    EXPECT_EQ(delivered->thumbnail->size(), QSize(800, 533));
    const QStringList lines = log.lines();
    // The time varies from run to run, so the pattern accepts any digits with separators or spaces
    // between them and fixes only the text around them.
    EXPECT_TRUE(linesMatch(lines, QStringLiteral("^INFO \\[perf\\] Deliver 1200\u00D7800: \\d[\\d,.\\s]* ms$"))) << text(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [capture] Saved a .png file"))) << text(lines);
}

// Absent switches follow the settings as they stood when the delivery began; given ones win.
// Other users on the machine read none of the history, even with the usual umask 022 and a
// data folder that an older version left open; the copy saved for the user keeps the
// umask's modes, since the user shares that folder on purpose.
TEST_F(DeliveryTest, TheHistoryIsTheUsersAloneButTheSavedCopyIsNot)
{
    // Set before anything is created. With 022 a plain new file gets 0666 less 022 = 0644 and a
    // folder 0755, so the private modes expected below cannot come from the umask.
    const ScopedUmask umask(022);
    const AppFolders folders = AppFolders::current();
    const QString data = folders.applicationFolder();
    ASSERT_TRUE(QDir().mkpath(data));
    // Forces the open starting state whatever mkpath produced; the 0700 expected later then shows
    // that the folder was tightened and not merely created that way.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    // A store and library of the test's own, built on the very folders whose modes are checked,
    // while pasteboard, sound and settings remain the fixture's.
    LiveCaptureStore appStore(folders);
    CaptureLibrary appLibrary(pasteboard, appStore, sound, settings, folders.sharedCaptures());

    const auto delivered = await(appLibrary.deliver(capture(picture(64, 48)), true, true));
    ASSERT_TRUE(delivered);
    ASSERT_FALSE(delivered->saveError);
    // Adds the edit data file, so that the walk over the folder meets it too: three folders and
    // three files make the six entries.
    appStore.saveProject("{}", delivered->item.historyURL);

    EXPECT_EQ(permissionsOf(data), 0700u);
    const std::map<std::string, std::string> modes = permissionsBelow(data);
    EXPECT_GE(modes.size(), 6u) << "History, month, capture, picture, record, edit data";
    // Entries are paths relative to the data folder. A folder needs the execute bit to be entered,
    // hence 700 for folders and 600 for files.
    for (const auto& [entry, mode] : modes)
        EXPECT_EQ(mode, QFileInfo(data + u'/' + QString::fromStdString(entry)).isDir() ? "700" : "600") << entry;
    ASSERT_TRUE(delivered->item.record.savedFile);
    EXPECT_EQ(permissionsOf(*delivered->item.record.savedFile), 0644u);
}

// The first four cases pass no switches and expect the settings' values; the last two pass the
// opposite of the settings and expect what was passed.
TEST_F(DeliveryTest, CopyAndSaveFollowTheSettingsUnlessGiven)
{
    struct Case {
        bool settingsCopy;
        bool settingsSave;
        std::optional<bool> copying;
        std::optional<bool> saving;
        bool copies;
        bool saves;
    };
    const Case cases[] = {
        {true, true, std::nullopt, std::nullopt, true, true},   {false, false, std::nullopt, std::nullopt, false, false},
        {true, false, std::nullopt, std::nullopt, true, false}, {false, true, std::nullopt, std::nullopt, false, true},
        {false, false, true, true, true, true},                 {true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.settingsCopy << c.settingsSave << c.copies << c.saves);
        changeSettings([&](ScreenshotSettings& s) {
            s.copyToClipboard = c.settingsCopy;
            s.saveToFile = c.settingsSave;
        });
        // All cases share the fixture's pasteboard, so an earlier case's copy would otherwise be
        // counted again.
        pasteboard.pending.clear();
        // Kept without awaiting it. A QCoro task runs at once up to its first suspension, so the
        // delivery has begun before the settings are turned round below.
        QCoro::Task<CaptureResult<Delivery>> running = library.deliver(capture(picture(64, 48)), c.copying, c.saving);
        // A change made while the delivery runs is not the delivery's business.
        changeSettings([&](ScreenshotSettings& s) {
            // In the first case both switches are now off, yet the copy and the file are still
            // expected.
            s.copyToClipboard = !c.settingsCopy;
            s.saveToFile = !c.settingsSave;
        });
        const auto delivered = await(std::move(running));
        ASSERT_TRUE(delivered);
        EXPECT_EQ(pasteboard.pending.size(), c.copies ? 1u : 0u);
        EXPECT_EQ(delivered->item.record.savedFile.has_value(), c.saves);
    }
}

// Retina scaling halves the pixels (a half rounding up) and the stored resolution; a 1x
// capture is never scaled.
TEST_F(DeliveryTest, RetinaScalingSetsPixelsScaleAndResolution)
{
    // The odd sides bring out the rounding: 1441 / 2 = 720.5 becomes 721 and 901 / 2 = 450.5
    // becomes 451, where cutting off would give 720 x 450.
    struct Case {
        double scale;
        bool scaleTo1x;
        QSize stored;
        double recordScale;
    };
    const Case cases[] = {
        {2, true, {721, 451}, 1},
        {2, false, {1441, 901}, 2},
        {1, true, {1441, 901}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.scaleTo1x);
        changeSettings([&](ScreenshotSettings& s) { s.scaleRetinaTo1x = c.scaleTo1x; });
        const auto delivered = deliver(capture(picture(1441, 901), c.scale), false, false);
        ASSERT_TRUE(delivered);
        EXPECT_EQ(delivered->item.record.pixelWidth, c.stored.width());
        EXPECT_EQ(delivered->item.record.pixelHeight, c.stored.height());
        EXPECT_EQ(delivered->item.record.scale, c.recordScale);
        const auto decoded = ImageDecoder::decode(*readFile(delivered->item.historyURL.toLocalFile()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image.size(), c.stored);
        EXPECT_EQ(decoded->scale, c.recordScale) << "the PNG's resolution is 72 dpi times the scale";
    }
}

// Only a window capture gets the shadow; its margins count in the record's pixel size.
TEST_F(DeliveryTest, OnlyWindowCapturesGetTheShadow)
{
    // ceil((10 + 1.5 x 24) x 1) pixels on every side.
    const int margin = 46;
    struct Case {
        CaptureMode mode;
        bool shadow;
        QSize stored;
    };
    // With the margin on both sides the first case grows to 392 x 292. The last two leave the
    // switch on and change only the mode, which shows that the mode decides as well.
    const Case cases[] = {
        {CaptureMode::window, true, {300 + 2 * margin, 200 + 2 * margin}},
        {CaptureMode::window, false, {300, 200}},
        {CaptureMode::area, true, {300, 200}},
        {CaptureMode::fullscreen, true, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.mode));
        changeSettings([&](ScreenshotSettings& s) { s.windowShadow = c.shadow; });
        const auto delivered = deliver(capture(picture(300, 200), 1, c.mode), false, false);
        ASSERT_TRUE(delivered);
        EXPECT_EQ(QSize(int(delivered->item.record.pixelWidth), int(delivered->item.record.pixelHeight)), c.stored);
        EXPECT_EQ(delivered->item.record.mode, QString::fromLatin1(rawText(c.mode)));
    }
}

// JPEG, HEIC and AVIF are a second encoding at the user's quality; the history keeps a PNG.
TEST_F(DeliveryTest, UserFormatIsASecondEncoding)
{
    struct Case {
        ImageFormat format;
        const char* ext;
    };
    for (const Case& c : {Case{ImageFormat::jpeg, "jpg"}, Case{ImageFormat::heic, "heic"}, Case{ImageFormat::avif, "avif"}}) {
        SCOPED_TRACE(c.ext);
        changeSettings([&](ScreenshotSettings& s) { s.format = c.format; });
        const auto delivered = deliver(capture(picture(320, 200)), false, true);
        ASSERT_TRUE(delivered);
        ASSERT_TRUE(delivered->item.record.savedFile);
        const QString saved = *delivered->item.record.savedFile;
        EXPECT_TRUE(saved.endsWith(QStringLiteral(".") + QLatin1StringView(c.ext))) << text(saved);
        const auto bytes = readFile(saved);
        ASSERT_TRUE(bytes);
        // Guards against the history's PNG merely being written under another extension.
        EXPECT_NE(*bytes, *readFile(delivered->item.historyURL.toLocalFile()));
        const auto decoded = ImageDecoder::decode(*bytes);
        ASSERT_TRUE(decoded);
        // Only the size is compared, since a lossy encoding need not return the same pixels.
        EXPECT_EQ(decoded->image.size(), QSize(320, 200));
    }
}

TEST_F(DeliveryTest, ThumbnailIsAtMostEightHundredPixelsLong)
{
    struct Case {
        QSize captured;
        QSize thumbnail;
    };
    // The longer side is capped, whichever it is: 4000 x 1000 shrinks by 5 to 800 x 200, and 500 x
    // 1600 by 2 to 250 x 800. Pictures at or below the limit keep their size and are not enlarged.
    const Case cases[] = {{{800, 300}, {800, 300}}, {{640, 480}, {640, 480}}, {{4000, 1000}, {800, 200}}, {{500, 1600}, {250, 800}}};
    for (const Case& c : cases) {
        const auto delivered = deliver(capture(picture(c.captured.width(), c.captured.height())), false, false);
        ASSERT_TRUE(delivered);
        ASSERT_TRUE(delivered->thumbnail);
        EXPECT_EQ(delivered->thumbnail->size(), c.thumbnail) << c.captured.width() << "x" << c.captured.height();
    }
}

// Nothing to encode at all: the delivery fails before anything is copied, stored, played,
// remembered or announced, and says so in one line.
TEST_F(DeliveryTest, CaptureThatCannotBeEncodedLeavesNoTrace)
{
    // With this switch on and a scale of 2 the capture is due for scaling. That step fails on the
    // null picture and is logged; encoding the unprocessed picture then fails too, and this second
    // failure is the error returned.
    changeSettings([](ScreenshotSettings& s) { s.scaleRetinaTo1x = true; });
    CapturedLog log;
    // Both switches are given as true, so an untouched pasteboard and an empty save folder cannot
    // be explained by the settings.
    const auto delivered = deliver(capture(QImage(), 2), true, true);

    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error(), CaptureError::encodingFailed());
    EXPECT_TRUE(pasteboard.isUntouched());
    EXPECT_FALSE(exists(root()));
    EXPECT_TRUE(visibleFiles(saveFolderPath()).isEmpty());
    EXPECT_TRUE(sound.played.empty());
    EXPECT_FALSE(library.lastItem());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(log.lines(), QStringList({"ERROR [capture] Processing failed, keeping the original: "
                                        "CaptureError.processingFailed"}));
}

TEST_F(DeliveryTest, TwoDeliveriesLeaveTheLaterAsLastItem)
{
    const auto first = deliver(capture(picture(64, 64)), false, false);
    const auto second = deliver(capture(picture(32, 32)), false, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(library.lastItem(), second->item);
    EXPECT_NE(first->item.id(), second->item.id());
}

TEST(CaptureRendererTest, RenderEncodesPngUserFormatAndThumbnail)
{
    ScreenshotSettings options;
    options.format = ImageFormat::jpeg;
    options.scaleRetinaTo1x = false;
    // The result is fetched with a blocking call, so the rendering has to finish without help from
    // this thread's event loop.
    QFuture<CaptureResult<CaptureRenderer::Rendered>> rendering = CaptureRenderer::render(capture(picture(1000, 500), 2), options);
    const auto rendered = rendering.result();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->scale, 2);
    const auto png = ImageDecoder::decode(rendered->pngData);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->scale, 2);
    // FF D8 is the marker that opens JPEG data.
    EXPECT_TRUE(rendered->userFormatData.startsWith("\xFF\xD8"));
    ASSERT_TRUE(rendered->thumbnail);
    // The limit counts pixels, not points: 1000 x 500 shrinks by 0.8 although the scale is 2.
    EXPECT_EQ(rendered->thumbnail->size(), QSize(800, 400));

    options.format = ImageFormat::png;
    const auto asPng = CaptureRenderer::encode(picture(100, 50), 1, options);
    ASSERT_TRUE(asPng);
    EXPECT_EQ(asPng->userFormatData, asPng->pngData);
    EXPECT_EQ(CaptureRenderer::encode(QImage(), 1, options).error(), CaptureError::encodingFailed());
}

// Text recognition and the editor's rendering keep the shared pool busy for seconds at a
// time; a capture's copy, history write, user file and thumbnail never wait for them.
TEST_F(DeliveryTest, IsDeliveredWhileTheSharedThreadPoolIsBusy)
{
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::jpeg; });
    std::optional<CaptureResult<Delivery>> delivered;
    // Held by pointer so that the guard below can free the pool before the other locals go.
    auto busy = std::make_unique<BusySharedPool>();
    // The lambda captures nothing on purpose. Parameters live on in the coroutine's frame, while
    // captures would belong to the temporary lambda, which is gone after this statement. The two
    // references still need the library and the result to outlive the coroutine.
    QCoro::Task<> delivering = [](CaptureLibrary& library, CapturedImage captured,
                                  std::optional<CaptureResult<Delivery>>& result) -> QCoro::Task<> {
        result = co_await library.deliver(std::move(captured), true, true);
    }(library, capture(picture(320, 200)), delivered);
    // Also runs when an assertion leaves the test early. The unfinished delivery would still write
    // into a local of this test, so the pool is freed first and the delivery gets up to 30 seconds
    // to end.
    const auto drain = qScopeGuard([&] {
        busy.reset();
        brackwen::testing::runUntil([&] { return delivered.has_value(); }, 30000);
    });

    // The pool is still fully parked here, so a delivery needing one of its threads would run into
    // the 20 seconds and fail the test.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return delivered.has_value(); }, 20000));
    ASSERT_TRUE(*delivered);
    const Delivery& delivery = delivered->value();
    EXPECT_FALSE(delivery.saveError);
    EXPECT_FALSE(delivery.item.historyURL.isEmpty());
    EXPECT_TRUE(delivery.item.isSaved());
    EXPECT_TRUE(delivery.thumbnail);
    EXPECT_EQ(pasteboard.pendingBytes().size(), 1u);
}

// The user's file does not wait for the history copy: a history write held up until the user's
// file is there still sees it come.
TEST_F(DeliveryTest, TheUserFileIsWrittenBesideTheHistoryCopyNotAfterIt)
{
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::jpeg; });
    std::mutex mutex;
    std::condition_variable written;
    bool userFileWritten = false;
    // Stays empty until the first history write has finished waiting, which tells "no history
    // write" apart from "waited in vain".
    std::optional<bool> historySawUserFile;
    // The closing slash keeps a sibling folder whose name merely begins the same from matching.
    const QString saved = saveFolderPath() + u'/';
    const QString history = root() + u'/';
    // Called with the path of a file operation, possibly from several threads at once, hence the
    // mutex around the flags.
    layer->failure = [&](const QString&, const QString& path) {
        std::unique_lock lock(mutex);
        if (path.startsWith(saved)) {
            userFileWritten = true;
            written.notify_all();
        } else if (path.startsWith(history) && !historySawUserFile) {
            // Gives up the mutex while waiting, so the call for the user's file can set the flag.
            // The value is true once that has happened and false after 10 seconds; the write goes
            // on either way, so a strict one-after-the-other order fails the test instead of
            // hanging it.
            historySawUserFile = written.wait_for(lock, std::chrono::seconds(10), [&] { return userFileWritten; });
        }
        // An empty error code lets the operation proceed.
        return std::error_code();
    };

    const auto delivered = deliver(capture(picture(320, 200)), true, true);

    ASSERT_TRUE(delivered);
    EXPECT_FALSE(delivered->historyError);
    EXPECT_FALSE(delivered->saveError);
    EXPECT_TRUE(delivered->item.isSaved());
    EXPECT_EQ(recordOnDisk(delivered->item.historyURL), delivered->item.record) << "the saved file in the record";
    // Fails both for false, a wait that timed out, and for an empty value, no history write at
    // all.
    EXPECT_EQ(historySawUserFile, std::optional(true));
}
