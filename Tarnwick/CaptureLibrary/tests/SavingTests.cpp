/*
 * These tests save captures and look at what is left behind: the name of the user's file, the file
 * counter, the record on disk and the history. Most of them set the screenshot settings first,
 * then deliver or store a small picture through the library, and then compare the answer with the
 * settings, the history store and the file system. The fixture's library, settings, store and file
 * layer are shared within one test, so the order of its steps matters: a save can move the counter
 * and take a name that the next save then meets. Naming alone is checked on items built by hand.
 */
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class SavingTest : public LibraryTest {
protected:
    SavingTest()
    {
        // The expected names end in ".png", so the format is fixed here. A test that wants another
        // one changes it later, since the library follows the settings as they are at each call.
        changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    }

    // EXPECT_TRUE does not leave the function, so the same condition is tested again before the
    // optional is read. A failed delivery, or one without a file, gives an empty name, and the
    // caller's comparison then fails too.
    QString savedName(const CaptureResult<Delivery>& delivered) const
    {
        EXPECT_TRUE(delivered && delivered->item.record.savedFile);
        return delivered && delivered->item.record.savedFile ? QFileInfo(*delivered->item.record.savedFile).fileName()
                                                             : QString();
    }
};

// Builds an item in memory only: no file is written for it, which is enough for the calls that
// work out a suffix or a name.
CaptureItem itemWith(double scale, std::optional<QString> windowTitle = std::nullopt,
                     std::optional<QString> sourceName = std::nullopt)
{
    CaptureItem item;
    item.record = makeRecord();
    item.record.scale = scale;
    item.record.appName = QStringLiteral("Files");
    item.record.windowTitle = std::move(windowTitle);
    item.record.sourceName = std::move(sourceName);
    item.historyURL = QUrl::fromLocalFile(QStringLiteral("/history/2025-03/X/capture.png"));
    return item;
}

} // namespace

// The number in a counted name is the counter after the save, shown the same beforehand.
TEST_F(SavingTest, CountedSavesNumberFromOneAndAdvanceTheCounter)
{
    changeSettings([](ScreenshotSettings& s) {
        s.fileNameTemplate = QStringLiteral("Shot {n}");
        s.fileCounter = 0;
    });
    // Storing the capture uses no number: the counter still stands at 0 after it, so the name
    // suggested is 0 + 1.
    const CaptureItem item = stored(capture(picture(40, 30)));
    EXPECT_EQ(library.suggestedFileName(item), QStringLiteral("Shot 1.png"));
    EXPECT_EQ(settings.screenshot().fileCounter, 0) << "naming never moves the counter";

    EXPECT_EQ(savedName(deliver(capture(picture(40, 30)), false, true)), QStringLiteral("Shot 1.png"));
    EXPECT_EQ(settings.screenshot().fileCounter, 1);
    EXPECT_EQ(savedName(deliver(capture(picture(40, 30)), false, true)), QStringLiteral("Shot 2.png"));
    EXPECT_EQ(settings.screenshot().fileCounter, 2);

    changeSettings([](ScreenshotSettings& s) { s.fileNameTemplate = QStringLiteral("Shot {app}"); });
    // Without a number both saves want the same name, so the second gets " (2)" before its
    // extension instead of overwriting the first.
    EXPECT_EQ(savedName(deliver(capture(picture(40, 30)), false, true)), QStringLiteral("Shot Files.png"));
    EXPECT_EQ(savedName(deliver(capture(picture(40, 30)), false, true)), QStringLiteral("Shot Files (2).png"));
    EXPECT_EQ(settings.screenshot().fileCounter, 2) << "a template without {n} leaves the counter alone";
}

TEST_F(SavingTest, CounterStopsAtItsLargestValue)
{
    // One more than this would overflow a signed 64-bit number. The save uses the largest value
    // itself as the name, and the counter stays there.
    const qint64 largest = std::numeric_limits<qint64>::max();
    changeSettings([&](ScreenshotSettings& s) {
        s.fileNameTemplate = QStringLiteral("{n}");
        s.fileCounter = largest;
    });
    EXPECT_EQ(savedName(deliver(capture(picture(40, 30)), false, true)), QString::number(largest) + QStringLiteral(".png"));
    EXPECT_EQ(settings.screenshot().fileCounter, largest);
}

// A chosen folder that is gone is reported, not made again; the number is used up all the
// same, and the capture stays in the history.
TEST_F(SavingTest, MissingChosenFolderFailsTheSaveOnly)
{
    // The counter is not set here, so the 1 expected below relies on the fixture starting it at 0.
    changeSettings([](ScreenshotSettings& s) { s.fileNameTemplate = QStringLiteral("Shot {n}"); });
    // Two levels are missing; looking for the upper one afterwards shows that neither was made.
    const QString gone = home() + QStringLiteral("/Removed/Deeper");
    settings.setSaveFolder(gone);

    const auto delivered = deliver(capture(picture(40, 30)), false, true);

    // The delivery as a whole succeeds; the failed save is only told through saveError, next to an
    // item without a saved file.
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->saveError, CaptureError::saveFolderMissing());
    EXPECT_FALSE(delivered->item.record.savedFile);
    EXPECT_FALSE(exists(home() + QStringLiteral("/Removed")));
    EXPECT_EQ(settings.screenshot().fileCounter, 1);
    EXPECT_EQ(store.listHistory().size(), 1);
    EXPECT_EQ(library.lastItem(), delivered->item);
    EXPECT_EQ(changes.count(), 1);
}

// Without a chosen folder the default one is made on first use.
TEST_F(SavingTest, DefaultFolderIsMadeWhenFirstUsed)
{
    const SavedVariable pictures("XDG_PICTURES_DIR");
    qputenv("XDG_PICTURES_DIR", QFile::encodeName(home() + QStringLiteral("/Bilder")));
    SettingsStore fresh(defaults);
    fresh.changeScreenshot([](ScreenshotSettings& s) {
        // An empty path is what stands for "no chosen folder".
        s.saveFolderPath.reset();
        s.format = ImageFormat::png;
    });
    // Shares the store, pasteboard, sound and temporary folder with the fixture's library and
    // differs only in its settings.
    CaptureLibrary ownLibrary(pasteboard, store, sound, fresh, library.temporaryRoot());

    const auto delivered = await(ownLibrary.deliver(capture(picture(40, 30)), false, true));

    ASSERT_TRUE(delivered);
    EXPECT_FALSE(delivered->saveError);
    ASSERT_TRUE(delivered->item.record.savedFile);
    // The test makes neither "Bilder" nor "Screenshots" itself, so a save without an error means
    // both levels were created.
    EXPECT_EQ(QFileInfo(*delivered->item.record.savedFile).path(), home() + QStringLiteral("/Bilder/Screenshots"));
    EXPECT_EQ(ownLibrary.saveFolder(), home() + QStringLiteral("/Bilder/Screenshots"));
}

TEST_F(SavingTest, RetinaSuffixFollowsTheStoredScale)
{
    struct Case {
        bool addSuffix;
        double scale;
        const char* suffix;
    };
    // Only the whole part of the scale counts: 2.5 gives "@2x", while 1.5 comes down to 1 and
    // gives nothing. NaN, infinity and 1e300 do not fit an integer and must give an empty suffix
    // as well.
    const Case cases[] = {
        {true, 2, "@2x"}, {true, 2.5, "@2x"}, {true, 3, "@3x"}, {true, 1.5, ""}, {true, 1, ""},
        {false, 2, ""},   {true, std::nan(""), ""}, {true, std::numeric_limits<double>::infinity(), ""}, {true, 1e300, ""},
    };
    for (const Case& c : cases) {
        changeSettings([&](ScreenshotSettings& s) { s.addRetinaSuffix = c.addSuffix; });
        EXPECT_EQ(library.suffix(itemWith(c.scale)), QLatin1StringView(c.suffix)) << c.addSuffix << " " << c.scale;
    }

    // Delivered: a 2x capture kept at 2x carries the suffix, the same one scaled to 1x does not.
    changeSettings([](ScreenshotSettings& s) {
        s.addRetinaSuffix = true;
        s.fileNameTemplate = QStringLiteral("Shot");
        s.scaleRetinaTo1x = false;
    });
    EXPECT_EQ(savedName(deliver(capture(picture(80, 60), 2), false, true)), QStringLiteral("Shot@2x.png"));
    changeSettings([](ScreenshotSettings& s) { s.scaleRetinaTo1x = true; });
    EXPECT_EQ(savedName(deliver(capture(picture(80, 60), 2), false, true)), QStringLiteral("Shot.png"));
}

// The window token falls back on the source name (an import, a recovered recording).
TEST_F(SavingTest, NamesUseTheSourceNameWithoutAWindowTitle)
{
    changeSettings([](ScreenshotSettings& s) {
        s.fileNameTemplate = QStringLiteral("{app} - {window}");
        s.format = ImageFormat::jpeg;
        s.addRetinaSuffix = true;
    });
    EXPECT_EQ(library.baseName(itemWith(1, QStringLiteral("Notes"), QStringLiteral("import.png"))),
              QStringLiteral("Files - Notes"));
    // An optional that holds an empty title counts as no title, just like nullopt in the next
    // check.
    EXPECT_EQ(library.baseName(itemWith(1, QString(), QStringLiteral("import.png"))), QStringLiteral("Files - import.png"));
    EXPECT_EQ(library.baseName(itemWith(1, std::nullopt, QStringLiteral("import.png"))),
              QStringLiteral("Files - import.png"));
    // The base name has neither suffix nor extension; the suggested name adds both, here "@2x" and
    // ".jpg".
    EXPECT_EQ(library.suggestedFileName(itemWith(2, QStringLiteral("Notes"))), QStringLiteral("Files - Notes@2x.jpg"));

    CaptureItem recording = itemWith(2, QStringLiteral("Talk"));
    recording.record.mode = QString(CaptureRecord::recordingMode);
    recording.historyURL = QUrl::fromLocalFile(QStringLiteral("/history/2025-03/X/Recording.mov"));
    // A recording ends in ".mov" like its history file, whatever the picture format, and gets no
    // "@2x" although its scale is 2 and the suffix is switched on.
    EXPECT_EQ(library.suggestedFileName(recording), QStringLiteral("Files - Talk.mov"));
}

// A record is written into the capture's own folder, found from its history URL, even when
// that is not where its date would put a new capture.
TEST_F(SavingTest, RecordGoesIntoTheCapturesOwnFolder)
{
    const CaptureItem delivered = stored(capture(picture(40, 30)));
    const QString dated = QFileInfo(delivered.historyURL.toLocalFile()).path();
    const QString elsewhere = root() + QStringLiteral("/1999-01/") + QFileInfo(dated).fileName();
    // Only the parent is made: the rename needs it to exist, but the target itself must still be
    // free.
    QDir().mkpath(QFileInfo(elsewhere).path());
    ASSERT_TRUE(QDir().rename(dated, elsewhere));
    const QList<HistoryEntry> listed = store.listHistory();
    ASSERT_EQ(listed.size(), 1);
    CaptureItem moved{listed[0].record, listed[0].historyURL, std::nullopt, std::nullopt};
    moved.record.savedFile = saveFolderPath() + QStringLiteral("/Shot.png");

    await(library.recordChanged(moved));

    // Writing to the folder the date suggests would have made it again.
    EXPECT_FALSE(exists(dated));
    EXPECT_EQ(recordOnDisk(moved.historyURL), moved.record);
    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{moved.record, moved.historyURL}}));
}

// A record that cannot be stored is logged; the library still carries the change and says so.
TEST_F(SavingTest, FailedRecordUpdateIsLoggedAndGoesOn)
{
    const CaptureItem item = stored(capture(picture(40, 30)));
    // Drops what storing the capture announced, so that the count below belongs to recordChanged
    // alone.
    changes.clear();
    CaptureItem changed = item;
    changed.record.savedFile = saveFolderPath() + QStringLiteral("/Shot.png");
    // Only the atomic write fails, as on a read-only file system; an empty error code lets the
    // other calls through.
    layer->failure = [](const QString& call, const QString&) {
        return call == u"writeAtomically" ? posix(EROFS) : std::error_code();
    };
    CapturedLog log;

    await(library.recordChanged(changed));

    EXPECT_EQ(log.lines(),
              QStringList({"ERROR [capture] Updating the record failed: CaptureError.writeNotPermitted"}));
    EXPECT_EQ(library.lastItem(), changed);
    EXPECT_EQ(changes.count(), 1);
    // From here memory and disk differ: the library holds the changed record, the history folder
    // the old one.
    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
}

TEST_F(SavingTest, UserFileIsReencodedFromTheHistoryPicture)
{
    // Keeps the stored picture at 120 x 80 pixels and scale 2, the values expected after decoding.
    changeSettings([](ScreenshotSettings& s) { s.scaleRetinaTo1x = false; });
    const CaptureItem item = stored(capture(picture(120, 80), 2));
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::jpeg; });

    // Without a format of its own the call takes the one in the settings, by now JPEG, whose data
    // begins with FF D8.
    const auto asSettings = await(library.encodeUserFile(item, std::nullopt));
    ASSERT_TRUE(asSettings);
    EXPECT_TRUE(asSettings->startsWith("\xFF\xD8"));
    const auto asPng = await(library.encodeUserFile(item, ImageFormat::png));
    ASSERT_TRUE(asPng);
    const auto decoded = ImageDecoder::decode(asPng.value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(120, 80));
    EXPECT_EQ(decoded->scale, 2) << "written at the record's scale";

    // Never through a link, and never from nothing.
    const QString picturePath = item.historyURL.toLocalFile();
    const QString outside = home() + QStringLiteral("/outside.png");
    ASSERT_TRUE(QFile::rename(picturePath, outside));
    EXPECT_EQ(await(library.encodeUserFile(item, std::nullopt)).error(), CaptureError::encodingFailed());
    // The link leads to the same intact picture, so it is the link that is refused and not the
    // content.
    ASSERT_TRUE(QFile::link(outside, picturePath));
    EXPECT_EQ(await(library.encodeUserFile(item, std::nullopt)).error(), CaptureError::encodingFailed());
}
