// Stopping, storing, the GIF and the reset.
#include "Tarnwick/Recording/tests/RecordingFakes.h"

#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

// Runs one recording for each kind of target. Only the window target has an app name and a title
// to pass on; an area and a whole display must deliver nullopt for both rather than empty strings.
TEST(RecordingFinishTest, AStoredRecordingCarriesTheWindowsNamesAndTheFormatAtTheStop)
{
    const struct {
        const char* name;
        RecordingTarget target;
        std::optional<QString> app;
        std::optional<QString> title;
    } cases[] = {
        {"window", RecordingFixture::window(), QStringLiteral("Editor"), QStringLiteral("notes.txt")},
        {"area", RecordingFixture::area(), std::nullopt, std::nullopt},
        {"display", RecordingFixture::wholeDisplay(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        RecordingFixture f;
        f.record(c.target);
        // Changed during the recording: the stop reads it.
        RecordingSettings settings = f.settings.recording();
        settings.format = RecordingSettings::FileFormat::mov;
        f.settings.setRecording(settings);
        // The stop goes on in coroutines, so its results can be checked only once the event loop
        // has brought the phase back to idle.
        f.controller.perform(RecordingCommand::stop);
        ASSERT_TRUE(f.waitFor(RecordingPhase::idle)) << c.name;
        // An idle phase alone would also fit a recording that never started. This proves that a
        // delivery took place, and guards the dereference below.
        ASSERT_TRUE(f.store.delivered) << c.name;
        EXPECT_EQ(f.store.delivered->url, QStringLiteral("/tmp/movie.mov")) << c.name;
        EXPECT_EQ(f.store.deliveredFormat, RecordingSettings::FileFormat::mov) << c.name;
        EXPECT_EQ(f.store.deliveredApp, c.app) << c.name;
        EXPECT_EQ(f.store.deliveredTitle, c.title) << c.name;
        EXPECT_EQ(f.finished.size(), 1u) << c.name;
        // A recording that is stored without trouble shows no notice.
        EXPECT_TRUE(f.screen.toasts.empty()) << c.name;
    }
}

// Holds the store inside saveGIF() to look at the state between the hand-on and the end of the
// GIF. The GIF is asked for by the choice given to done(); nextGIF stays false.
TEST(RecordingFinishTest, FinishingLastsThroughStoringAndTheGIF)
{
    RecordingFixture f;
    f.store.holdGIF = true;
    f.record(RecordingFixture::area(), RecordingChoice::gif);
    f.controller.perform(RecordingCommand::stop);
    // releaseGIF is filled only once saveGIF() has been entered, so from here the recording is
    // already delivered and the GIF is under way.
    ASSERT_TRUE(runUntil([&] { return bool(f.store.releaseGIF); }));
    EXPECT_EQ(f.phase(), RecordingPhase::finishing);
    EXPECT_TRUE(f.controller.status().isActive());
    EXPECT_EQ(f.finished.size(), 1u);
    EXPECT_EQ(f.toastsAtFinish, 0) << "the GIF notice comes after the hand-on";
    EXPECT_EQ(f.screen.toastTitles(), QStringList{QStringLiteral("Making the GIF…")});

    // A new start meanwhile is ignored.
    f.presenter.setup = nullptr;
    // With the presenter's pointer emptied by hand, a pointer that is set again could only come
    // from a new makeSetup().
    f.controller.start(RecordingFixture::area());
    // One pass of the event loop gives a wrongly accepted start the chance to make its set-up.
    // There is no condition to wait for, since nothing should happen.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.presenter.setup, nullptr);

    // The value is not read by the fake; the GIF succeeds because gifFailure is not set.
    f.store.releaseGIF(true);
    ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
    EXPECT_EQ(f.screen.toastTitles(), (QStringList{QStringLiteral("Making the GIF…"), QStringLiteral("GIF saved")}));
}

// Fails one step at a time, with a GIF asked for in each case. A failed stop or delivery leaves no
// item, so nothing is handed on and no GIF is tried. A failed save still comes with an item, so
// the hand-on and the GIF go ahead after the notice. A failed GIF comes too late to affect the
// hand-on.
TEST(RecordingFinishTest, EachFailureSaysWhatWentWrongAndStillReturnsToIdle)
{
    const struct {
        const char* name;
        bool stopFails;
        bool deliverFails;
        bool saveFails;
        bool gifFails;
        QStringList toasts;
        std::size_t handedOn;
        const char* logged;
    } cases[] = {
        {"stop", true, false, false, false, {"Could not finish the recording"}, 0, "[capture] Finish recording failed: "},
        {"deliver", false, true, false, false, {"Could not finish the recording"}, 0, "[capture] Finish recording failed: "},
        {"user save", false, false, true, false,
         {"Could not save the recording", "Making the GIF…", "GIF saved"}, 1, "[capture] Save recording failed: "},
        {"gif", false, false, false, true, {"Making the GIF…", "Could not make the GIF"}, 1, "[capture] Record GIF failed: "},
    };
    for (const auto& c : cases) {
        RecordingFixture f;
        // Made anew for each case, so a line logged by an earlier case is not counted in this one.
        CapturedLog log;
        const CaptureError error = CaptureError::writeFailed(QStringLiteral("disk"));
        if (c.stopFails)
            f.recorder.stopFailure = error;
        if (c.deliverFails)
            f.store.deliverFailure = error;
        if (c.saveFails)
            f.store.saveError = error;
        if (c.gifFails)
            f.store.gifFailure = error;
        f.record(RecordingFixture::area(), RecordingChoice::gif);
        f.controller.perform(RecordingCommand::stop);
        ASSERT_TRUE(f.waitFor(RecordingPhase::idle)) << c.name;
        EXPECT_EQ(f.screen.toastTitles(), c.toasts) << c.name;
        EXPECT_EQ(f.finished.size(), c.handedOn) << c.name;
        // Exactly one line: a failure that is logged twice breaks the test just as one that is not
        // logged.
        EXPECT_EQ(log.lines().filter(QString::fromUtf8(c.logged)).size(), 1) << c.name;
        if (c.saveFails) {
            // Of the three toasts in this case, only the save notice is there at the hand-on; the
            // two about the GIF follow.
            EXPECT_EQ(f.toastsAtFinish, 1) << "the save notice comes before the hand-on";
        }
        if (c.stopFails || c.deliverFails) {
            EXPECT_FALSE(f.store.calls.contains(QStringLiteral("gif"))) << c.name;
        }
    }
}

// The movie is in the history but not in the save folder: the notice says why, in the words a
// screenshot's notice has.
TEST(RecordingFinishTest, AFailedSaveSaysWhyTheFileIsNotSaved)
{
    const struct {
        CaptureError error;
        const char* detail;
    } cases[] = {
        {CaptureError::saveFolderMissing(),
         "The save folder is gone (or its disk is not connected). Choose another in Settings."},
        {CaptureError::diskFull(), "The disk is full."},
        {CaptureError::writeFailed(QStringLiteral("disk")), "Check the save folder in Settings."},
    };
    for (const auto& c : cases) {
        RecordingFixture f;
        f.store.saveError = c.error;
        // Recorded as a video, so no GIF notices mix with the one toast expected below.
        f.record(RecordingFixture::area());
        f.controller.perform(RecordingCommand::stop);
        ASSERT_TRUE(f.waitFor(RecordingPhase::idle)) << c.detail;
        // An ASSERT rather than an EXPECT, because the lines below index into the toasts.
        ASSERT_EQ(f.screen.toasts.size(), 1u) << c.detail;
        EXPECT_EQ(f.screen.toasts[0].title, QStringLiteral("Could not save the recording"));
        EXPECT_EQ(f.screen.toasts[0].detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(f.screen.toasts[0].symbol, QStringLiteral("exclamationmark.triangle.fill"));
        // The failed save does not keep the item from being handed on.
        EXPECT_EQ(f.finished.size(), 1u) << c.detail;
    }
}

// The GIF could not be saved: the notice says why when the cause is known; one that could not
// be made, or failed for no known cause, keeps to the title.
TEST(RecordingFinishTest, AGIFThatCannotBeSavedSaysWhy)
{
    const struct {
        CaptureError error;
        const char* detail;
    } cases[] = {
        {CaptureError::saveFolderMissing(),
         "The save folder is gone (or its disk is not connected). Choose another in Settings."},
        {CaptureError::diskFull(), "The disk is full."},
        {CaptureError::writeNotPermitted(),
         "No access to the folder: check that you may write to it, or choose another folder."},
        {CaptureError::encodingFailed(), ""},
        {CaptureError::writeFailed(QStringLiteral("disk")), ""},
    };
    for (const auto& c : cases) {
        RecordingFixture f;
        f.store.gifFailure = c.error;
        f.record(RecordingFixture::area(), RecordingChoice::gif);
        f.controller.perform(RecordingCommand::stop);
        ASSERT_TRUE(f.waitFor(RecordingPhase::idle)) << c.error.caseName().toStdString();
        // The first toast is the one saying the GIF is being made; the failure is the second, at
        // index 1.
        ASSERT_EQ(f.screen.toasts.size(), 2u) << c.error.caseName().toStdString();
        EXPECT_EQ(f.screen.toasts[1].title, QStringLiteral("Could not make the GIF"));
        EXPECT_EQ(f.screen.toasts[1].detail, QString::fromUtf8(c.detail)) << c.error.caseName().toStdString();
        EXPECT_EQ(f.screen.toasts[1].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    }
}

// Builds up everything a cancel has to undo: hidden icons, elapsed time and a microphone level. It
// then checks that each is back at its start and that nothing was stored, handed on or announced.
TEST(RecordingFinishTest, ACancelThrowsTheRecordingAwayQuietly)
{
    RecordingFixture f;
    RecordingSettings settings = f.settings.recording();
    settings.hideDesktopIcons = true;
    f.settings.setRecording(settings);
    // Set before the recording starts, because the sleeper holds each sleep and the start would
    // wait at the cover delay. Only a sleep of exactly that length is woken; others stay held.
    f.sleeper.onSleep = [&](std::chrono::milliseconds length) {
        if (length == RecordingController::coverDelay)
            f.sleeper.wake();
    };
    f.record(RecordingFixture::area());
    // Without this, the check after the cancel would also pass if the icons had never been hidden.
    ASSERT_TRUE(f.desktop.hidden);
    // The clock goes from 1000 to 1003 seconds and a level of 0.3 comes in, so the zero and the
    // nullopt expected below have to come from the reset.
    f.advance(std::chrono::seconds(3));
    f.controller.handle({RecordingEvent::MicrophoneLevel{0.3f}});
    f.controller.perform(RecordingCommand::cancel);
    ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
    EXPECT_TRUE(f.screen.toasts.empty());
    EXPECT_TRUE(f.store.calls.isEmpty());
    EXPECT_TRUE(f.finished.empty());
    EXPECT_FALSE(f.desktop.hidden);
    EXPECT_EQ(f.controller.status().elapsed().count(), 0);
    EXPECT_EQ(f.controller.status().microphoneLevel(), std::nullopt);
    EXPECT_FALSE(f.controller.status().microphoneSilent());
}

// Sends a second stop and a cancel while the first stop is held in the delivery. Neither may reach
// the recorder or the store again, and the cancel may not throw away the recording being stored.
TEST(RecordingFinishTest, ASecondStopWhileFinishingStoresNothingTwice)
{
    RecordingFixture f;
    f.store.holdDeliver = true;
    f.record(RecordingFixture::area());
    f.controller.perform(RecordingCommand::stop);
    // Waits until the delivery is held, so the commands below arrive in the middle of finishing
    // and not before it.
    ASSERT_TRUE(runUntil([&] { return bool(f.store.releaseDeliver); }));
    f.controller.perform(RecordingCommand::stop);
    f.controller.perform(RecordingCommand::cancel);
    f.store.releaseDeliver(true);
    ASSERT_TRUE(f.waitFor(RecordingPhase::idle));
    EXPECT_EQ(f.recorder.calls.count(QStringLiteral("stop")), 1);
    // The fake logs a delivery before it holds, so a second one would show up here as a second
    // entry.
    EXPECT_EQ(f.store.calls, QStringList{"deliver"});
    EXPECT_EQ(f.finished.size(), 1u);
}
