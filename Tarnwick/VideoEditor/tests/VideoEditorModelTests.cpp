/*
 * Exercises the editor's model on its own, without a window: fakes take the place of the movie
 * inspector, the library that saves and the player. A test takes a model whose length has already
 * arrived, then drives its trim, playback, sound or save calls. Results are read from the model's
 * getters and from what the fakes recorded, such as the player's seeks and the library's calls.
 * Loading, thumbnails and saving finish through the event loop, so they are waited for with
 * runUntil or awaitTask before anything is compared.
 */
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/tests/VideoEditorFakes.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/RunUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

CaptureItem recording(const QString& path, QUuid id = QUuid::createUuid())
{
    CaptureItem item;
    item.record.id = id;
    item.record.mode = CaptureRecord::recordingMode;
    item.record.pixelWidth = 320;
    item.record.pixelHeight = 240;
    item.historyURL = QUrl::fromLocalFile(path);
    return item;
}

// The fixture owns the fakes while a test body owns its model. The model is therefore destroyed at
// the end of the body, before the fixture's destructor waits, and the fakes are still alive for
// requests that finish late.
class ModelTest : public ::testing::Test {
protected:
    // Thumbnails still coming for a model that is gone resume after this test otherwise.
    ~ModelTest() override { runUntil([&] { return inspector.pending == 0; }); }

    // A model of a movie of `seconds`, loaded.
    std::unique_ptr<VideoEditorModel> loaded(double seconds, bool hasAudio = true, QString path = QStringLiteral("/m/a.mov"))
    {
        inspector.known[path] = {seconds, hasAudio};
        auto made = std::make_unique<FakePlayer>();
        // Taken before the player is moved into the model, so it is valid as long as that model
        // keeps its player. The next call of loaded() points it at another one.
        player = made.get();
        auto model = std::make_unique<VideoEditorModel>(recording(path), editing, inspector, std::move(made));
        // A positive length is itself the sign that loading is done. With 0 the duration would
        // match before anything was read, so the wait is for the inspector to have nothing
        // pending. EXPECT is used because googletest's fatal assertions need a function returning
        // void.
        EXPECT_TRUE(runUntil([&] { return seconds > 0 ? model->duration() == seconds : inspector.pending == 0; }));
        return model;
    }

    FakeInspector inspector;
    FakeEditing editing;
    FakePlayer* player = nullptr;
};

} // namespace

TEST_F(ModelTest, LoadingSetsTheRangeAndAsksForFourteenThumbnailsAtTheMiddleOfTheirSlots)
{
    auto model = loaded(10.5);
    ASSERT_TRUE(runUntil([&] { return model->frames().size() == 14; }));
    EXPECT_EQ(model->duration(), 10.5);
    EXPECT_EQ(model->start(), 0);
    EXPECT_EQ(model->end(), 10.5);
    EXPECT_TRUE(model->hasAudio());
    EXPECT_EQ(player->movies, std::vector<QString>{QStringLiteral("/m/a.mov")});
    ASSERT_EQ(inspector.requests.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        // 10.5 s in 14 slots makes 0.75 s a slot: the first picture is asked for at 0.375 s and
        // the last at 13.5 × 0.75 = 10.125 s. The tolerance of 0.375 s is half a slot, so a
        // picture taken within it still belongs to its own slot.
        EXPECT_DOUBLE_EQ(inspector.requests[i].seconds, (i + 0.5) * 0.75) << i;
        EXPECT_DOUBLE_EQ(inspector.requests[i].tolerance, 0.375);
        EXPECT_EQ(inspector.requests[i].maxSize, QSize(240, 240));
        EXPECT_EQ(model->frames()[i].text(QStringLiteral("time")).toDouble(), (i + 0.5) * 0.75);
    }
}

TEST_F(ModelTest, AMovieWithoutAUsableLengthStaysAtZeroAndAFailedThumbnailLeavesItsSlotOut)
{
    struct Case {
        std::optional<double> seconds;  // none: the movie cannot be read
    };
    // An unusable length does not hide the sound: infinity, NaN and -1 leave the length at 0 with
    // hasAudio true, while the movie that cannot be read has no sound either. In these cases no
    // thumbnail is requested.
    for (const Case c : {Case{std::nullopt}, Case{std::numeric_limits<double>::infinity()},
                         Case{std::numeric_limits<double>::quiet_NaN()}, Case{-1.0}}) {
        FakeInspector unreadable;
        if (c.seconds)
            unreadable.known[QStringLiteral("/m/x.mov")] = {*c.seconds, true};
        VideoEditorModel model(recording(QStringLiteral("/m/x.mov")), editing, unreadable, std::make_unique<FakePlayer>());
        ASSERT_TRUE(runUntil([&] { return unreadable.pending == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(model.duration(), 0);
        EXPECT_EQ(model.end(), 0);
        EXPECT_TRUE(unreadable.requests.empty());
        EXPECT_EQ(model.hasAudio(), c.seconds.has_value());
    }
    // All 14 slots are requested and 12 pictures come back. Slots of a 7 s movie are 0.5 s long,
    // so the first frame kept is slot 1, at 1.5 × 0.5 = 0.75 s. Failed slots close up, which means
    // a frame's index need not be its slot number.
    inspector.failing = {0, 5};
    auto model = loaded(7);
    ASSERT_TRUE(runUntil([&] { return inspector.requests.size() == 14; }));
    ASSERT_TRUE(runUntil([&] { return model->frames().size() == 12; }));
    EXPECT_DOUBLE_EQ(model->frames()[0].text(QStringLiteral("time")).toDouble(), 1.5 * 0.5);
}

TEST_F(ModelTest, TrimHandlesKeepTheLeastLengthAndThePictureFollowsTheMovedHandle)
{
    struct Case {
        const char* name;
        double duration;
        std::optional<double> startFirst;
        bool movesStart;
        double asked;
        double expectedStart;
        double expectedEnd;
    };
    // The least length is 0.3 s: a start asked to 9.9 of 10 stops at 9.7, and an end asked to 0.1
    // with the start at 2 stops at 2.3. A movie of 0.2 s is shorter than that, so its handles stay
    // at 0 and 0.2.
    const Case cases[] = {
        {"start near the end", 10, std::nullopt, true, 9.9, 9.7, 10},
        {"end before the start", 10, 2.0, false, 0.1, 2.0, 2.3},
        {"start below 0", 10, std::nullopt, true, -3, 0, 10},
        {"end beyond the movie", 10, std::nullopt, false, 12, 0, 10},
        {"a start inside", 10, std::nullopt, true, 2.5, 2.5, 10},
        {"a short movie's start", 0.2, std::nullopt, true, 0.15, 0, 0.2},
        {"a short movie's end", 0.2, std::nullopt, false, 0.05, 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(c.duration);
        if (c.startFirst)
            model->setStart(*c.startFirst);
        // setStart seeks as well, so the log is emptied here and the count of one below covers
        // just the move under test.
        player->seeks.clear();
        if (c.movesStart)
            model->setStart(c.asked);
        else
            model->setEnd(c.asked);
        EXPECT_NEAR(model->start(), c.expectedStart, 1e-9);
        EXPECT_NEAR(model->end(), c.expectedEnd, 1e-9);
        const double edge = c.movesStart ? model->start() : model->end();
        EXPECT_EQ(model->current(), edge);
        ASSERT_EQ(player->seeks.size(), 1u);
        EXPECT_EQ(player->seeks.back(), edge);
    }
}

TEST_F(ModelTest, ScrubbingKeepsThePlayheadInsideTheRangeAndPlaybackGoesOn)
{
    auto model = loaded(10);
    model->setStart(2);
    model->setEnd(6);
    model->togglePlay();
    for (const auto& [asked, landed] : {std::pair{1.0, 2.0}, std::pair{8.0, 6.0}, std::pair{4.5, 4.5}}) {
        model->scrub(asked);
        EXPECT_EQ(model->current(), landed);
        EXPECT_EQ(player->seeks.back(), landed);
    }
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(player->playing);
}

TEST_F(ModelTest, PlayStartsAtTheStartOnlyFromTheEndOrBeforeTheRange)
{
    // The playhead counts as being at the end slightly before it: 5.96 restarts at 2 while 5.94
    // plays on from where it is, so the margin lies between 0.04 and 0.06 s.
    struct Case {
        double playhead;
        double expectedFrom;
    };
    // Range 2 … 6.
    for (const Case c : {Case{5.96, 2}, Case{6, 2}, Case{4, 4}, Case{5.94, 5.94}}) {
        auto model = loaded(10);
        model->setStart(2);
        model->setEnd(6);
        model->scrub(c.playhead);
        player->seeks.clear();
        model->togglePlay();
        EXPECT_TRUE(model->isPlaying());
        EXPECT_TRUE(player->playing);
        EXPECT_EQ(model->current(), c.expectedFrom) << c.playhead;
        EXPECT_EQ(player->seeks.empty(), c.expectedFrom == c.playhead) << c.playhead;
        model->togglePlay();
        EXPECT_FALSE(model->isPlaying());
        EXPECT_FALSE(player->playing);
    }
    // A playhead reported before the range.
    auto model = loaded(10);
    model->setStart(2);
    model->setEnd(6);
    model->scrub(4);
    model->togglePlay();
    // scrub() clamps to the range, so a report from the player is what puts the playhead at 1,
    // before the start of 2. Pausing leaves it there, and the next play begins at 2.
    player->observe(1);
    model->togglePlay();
    ASSERT_EQ(model->current(), 1);
    model->togglePlay();
    EXPECT_EQ(model->current(), 2);
    EXPECT_EQ(player->seeks.back(), 2);
}

TEST_F(ModelTest, PlayDoesNothingWhileTheRangeIsEmpty)
{
    auto model = loaded(0);
    ASSERT_EQ(model->end(), 0);
    model->togglePlay();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(player->plays, 0);
}

TEST_F(ModelTest, PlaybackLoopsInsideTheRange)
{
    auto model = loaded(10);
    model->setStart(2);
    model->setEnd(4);
    model->togglePlay();
    // setEnd had moved the playhead to 4, so starting playback already sought back to 2. That seek
    // must not count as a loop.
    player->seeks.clear();
    player->observe(3);
    EXPECT_EQ(model->current(), 3);
    EXPECT_TRUE(player->seeks.empty());
    player->observe(4.01);
    EXPECT_EQ(model->current(), 2);
    EXPECT_EQ(player->seeks, std::vector<double>{2});
    // A range up to the movie's end loops too: the player stops there by itself.
    model->setEnd(10);
    // Playback is still on after setEnd, so the two toggles pause and resume it. The playhead
    // stands on 10, hence resuming starts over at 2.
    model->togglePlay();
    model->togglePlay();
    player->seeks.clear();
    const int plays = player->plays;
    // Imitates a player that has stopped at the movie's end. The report of 9.99 is short of 10 and
    // must loop all the same, and a seek alone would leave the player standing, so one more play
    // call is expected.
    player->playing = false;
    player->observe(9.99);
    EXPECT_EQ(player->seeks, std::vector<double>{2});
    EXPECT_EQ(player->plays, plays + 1);
    // Paused, the reports change nothing.
    model->togglePlay();
    player->observe(5);
    EXPECT_EQ(model->current(), 2);
}

TEST_F(ModelTest, ThePreviewPlaysAtMostFullVolumeAndRemovedSoundMutesIt)
{
    auto model = loaded(10);
    for (const auto& [gain, volume] : {std::pair{1.8, 1.0f}, std::pair{0.5, 0.5f}, std::pair{0.0, 0.0f}}) {
        model->setGain(gain);
        EXPECT_EQ(model->gain(), gain);
        EXPECT_EQ(player->volume, volume);
    }
    model->setIncludesAudio(false);
    EXPECT_TRUE(player->muted);
    model->setIncludesAudio(true);
    EXPECT_FALSE(player->muted);
}

TEST_F(ModelTest, IsEditedWithinItsTolerances)
{
    struct Case {
        const char* name;
        double start;
        double endFromDuration;
        double gain;
        bool includesAudio;
        bool hasAudio;
        bool edited;
    };
    // The trim tolerance lies between 0.005 and 0.02 s and the gain tolerance between 0.0005 and
    // 0.002. A changed gain counts even without sound, whereas switching the sound off counts just
    // when the movie has some.
    const Case cases[] = {
        {"untouched", 0, 0, 1, true, true, false},
        {"within the tolerances", 0.005, 0.005, 1.0005, true, true, false},
        {"start moved", 0.02, 0, 1, true, true, true},
        {"end moved", 0, 0.02, 1, true, true, true},
        {"gain", 0, 0, 1.002, true, true, true},
        {"gain without sound", 0, 0, 0.5, true, false, true},
        {"sound removed", 0, 0, 1, false, true, true},
        {"no sound to remove", 0, 0, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(10, c.hasAudio);
        model->setStart(c.start);
        model->setEnd(10 - c.endFromDuration);
        model->setGain(c.gain);
        model->setIncludesAudio(c.includesAudio);
        EXPECT_EQ(model->isEdited(), c.edited);
    }
}

TEST_F(ModelTest, ASeparateFileStopsCountingUntilSomethingChanges)
{
    auto model = loaded(10);
    model->setStart(2.5);
    ASSERT_TRUE(model->isEdited());
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/out.mp4"));
    ASSERT_TRUE(awaitTask(model->save(VideoEncoding::original(), VideoDestination::newFile(file))));
    ASSERT_EQ(editing.calls.size(), 1u);
    EXPECT_EQ(editing.calls[0].edit, (VideoEdit{2.5, 10, 1, true}));
    EXPECT_EQ(editing.calls[0].destination, VideoDestination::newFile(file));
    EXPECT_FALSE(model->isEdited());
    EXPECT_EQ(model->start(), 2.5) << "the trim stays";
    EXPECT_EQ(player->movies.size(), 1u) << "the recording is not reloaded";
    // The saved edit is now what changes are measured against: 3 differs from the saved 2.5, and
    // going back to 2.5 is unedited again although the movie starts at 0.
    model->setStart(3);
    EXPECT_TRUE(model->isEdited());
    model->setStart(2.5);
    EXPECT_FALSE(model->isEdited());
}

TEST_F(ModelTest, AReplacingSaveReloadsTheNewMovieWithItsSoundAndGainReset)
{
    auto model = loaded(10);
    ASSERT_TRUE(runUntil([&] { return model->frames().size() == 14; }));
    CaptureItem replaced = model->item();
    replaced.historyURL = QUrl::fromLocalFile(QStringLiteral("/m/b.mov"));
    replaced.record.duration = 7.5;
    inspector.known[QStringLiteral("/m/b.mov")] = {7.5, true};
    editing.answer = replaced;
    model->setStart(2.5);
    model->setGain(1.6);
    model->setIncludesAudio(false);
    model->togglePlay();
    QSignalSpy working(model.get(), &VideoEditorModel::isWorkingChanged);
    ASSERT_TRUE(awaitTask(model->save(VideoEncoding::original(), VideoDestination::replace())));
    EXPECT_EQ(working.count(), 2);
    EXPECT_FALSE(model->isWorking());
    EXPECT_FALSE(model->isPlaying()) << "the preview pauses for the save";
    EXPECT_EQ(model->item(), replaced);
    EXPECT_EQ(model->gain(), 1);
    EXPECT_TRUE(model->includesAudio());
    EXPECT_FALSE(player->muted);
    EXPECT_EQ(player->movies.back(), QStringLiteral("/m/b.mov"));
    // The old strip also had 14 frames, so the count alone could be met before the reload. The
    // length of 7.5 tells the two movies apart.
    ASSERT_TRUE(runUntil([&] { return model->duration() == 7.5 && model->frames().size() == 14; }));
    EXPECT_EQ(model->start(), 0);
    EXPECT_EQ(model->end(), 7.5);
    EXPECT_FALSE(model->isEdited());
    EXPECT_FALSE(model->savedAsFile());
}

TEST_F(ModelTest, AFailedSaveIsToldAndLeavesTheEditAsItWas)
{
    auto model = loaded(10);
    model->setStart(2.5);
    editing.failure = CaptureError::diskFull();
    CapturedLog log;
    EXPECT_FALSE(awaitTask(model->save(VideoEncoding::original(), VideoDestination::replace())));
    EXPECT_FALSE(model->isWorking());
    EXPECT_EQ(model->start(), 2.5);
    EXPECT_TRUE(model->isEdited());
    EXPECT_EQ(player->movies.size(), 1u);
    EXPECT_EQ(log.lines().filter(QStringLiteral("[editor] Save edited video failed: ")).size(), 1);
}

TEST_F(ModelTest, AReloadDropsThumbnailsOfTheMovieBefore)
{
    inspector.known[QStringLiteral("/m/b.mov")] = {5, false};
    CaptureItem replaced = recording(QStringLiteral("/m/b.mov"));
    editing.answer = replaced;
    auto model = loaded(10);
    // Saved while the first strip is still coming: only the new movie's pictures remain.
    auto saving = model->save(VideoEncoding::original(), VideoDestination::replace());
    ASSERT_TRUE(awaitTask(std::move(saving)));
    ASSERT_TRUE(runUntil([&] { return model->frames().size() == 14 && model->duration() == 5; }));
    ASSERT_TRUE(runUntil([&] { return inspector.pending == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->frames().size(), 14);
    // The last picture of the new 5 s movie is at about 4.82 s, while slots 7 to 13 of the 10 s
    // movie lie at 5.36 s and later. Earlier slots of the old movie would pass this test by time,
    // so the frame count above is needed too.
    for (const QImage& frame : model->frames())
        EXPECT_LT(frame.text(QStringLiteral("time")).toDouble(), 5);
}

TEST_F(ModelTest, StopLeavesThePlayerWithoutAMovieAndStopsObserving)
{
    auto model = loaded(10);
    model->togglePlay();
    model->stop();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(player->movies.back(), QString());
    const double before = model->current();
    // Without stop(), this report would have moved the playhead to 4, as playback was on.
    player->observe(4);
    EXPECT_EQ(model->current(), before);
}
