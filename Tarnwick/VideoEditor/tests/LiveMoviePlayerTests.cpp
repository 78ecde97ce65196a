#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"
#include "Tarnwick/Platform/tests/System/SinkMonitor.h"
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"
#include "tests/support/RunUntil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <cmath>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;
using namespace std::chrono_literals;

namespace {

// A silent sink reads 0; the tones below reach 0.1 and more.
constexpr double heard = 0.01;

// Seconds from the first sample to the end of the last 5 ms that are heard.
double heardUntil(const std::vector<float>& samples)
{
    constexpr size_t window = SinkMonitor::rate / 200;
    double until = 0;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double energy = 0;
        for (size_t i = start; i < start + window; ++i)
            energy += double(samples[i]) * samples[i];
        if (std::sqrt(energy / window) > heard)
            until = double(start + window) / SinkMonitor::rate;
    }
    return until;
}

// The player's sound as it reaches a sink of the test's own, where nothing else plays.
class LiveMoviePlayerSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sink.name().isEmpty()) << "needs PulseAudio (run under scripts/test-desktop)";
        // A recording's two tracks: the microphone first, the computer sound second.
        fixture.path = folder.filePath(QStringLiteral("two.mov"));
        fixture.seconds = 6;
        fixture.tones = {0.4, 0.3};
        fixture.pitches = {600, 1500};
        ASSERT_TRUE(fixture.write());
        ASSERT_TRUE(monitor.isOpen()) << monitor.error().toStdString();
        ASSERT_TRUE(sink.wake());
    }

    // The next tenth of a second the sink plays; the player's main-thread work goes on meanwhile.
    static std::vector<float> listen(SinkMonitor& monitor)
    {
        QCoreApplication::processEvents();
        return monitor.record(100ms);
    }

    // What the sink plays from the moment it is first heard, for `tenths` tenths of a second;
    // empty when nothing is heard within the movie's length.
    std::vector<float> heardFor(SinkMonitor& monitor, int tenths)
    {
        for (int tries = 0; tries < int(fixture.seconds * 10); ++tries) {
            if (SinkMonitor::loudness(listen(monitor)) <= heard)
                continue;
            std::vector<float> played;
            for (int n = 0; n < tenths; ++n) {
                const std::vector<float> part = listen(monitor);
                played.insert(played.end(), part.begin(), part.end());
            }
            return played;
        }
        return {};
    }

    QTemporaryDir folder;
    FixtureMovie fixture;
    PrivateSink sink;
    SinkMonitor monitor{sink.name() + ".monitor"};
    OwnSoundGate gate;
};

} // namespace

TEST_F(LiveMoviePlayerSoundTest, EverySoundTrackIsHeardMixedAtThePreviewVolume)
{
    LiveMoviePlayer player(gate);
    player.setMovie(fixture.path);
    player.setVolume(0.5);
    player.play();
    const std::vector<float> played = heardFor(monitor, 10);
    ASSERT_FALSE(played.empty()) << "nothing was heard";
    EXPECT_TRUE(player.isSounding());
    EXPECT_NEAR(MovieProbe::toneLevel(played, SinkMonitor::rate, 600), 0.2, 0.03) << "the first track";
    EXPECT_NEAR(MovieProbe::toneLevel(played, SinkMonitor::rate, 1500), 0.15, 0.03) << "the second track";
    EXPECT_LT(MovieProbe::toneLevel(played, SinkMonitor::rate, 1000), 0.01);
}

TEST_F(LiveMoviePlayerSoundTest, WhileTheGateIsHeldPlaybackGoesOnUnheard)
{
    LiveMoviePlayer player(gate);
    player.setMovie(fixture.path);
    std::optional<OwnSoundGate::Hold> hold = gate.hold();
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.isSounding(); }));
    // A second of the movie passes, all of it recorded from the sink.
    std::vector<float> held;
    const double from = player.currentTime();
    for (int parts = 0; parts < 60 && player.currentTime() < from + 1 && player.rate() > 0; ++parts) {
        const std::vector<float> part = listen(monitor);
        held.insert(held.end(), part.begin(), part.end());
    }
    EXPECT_GE(player.currentTime(), from + 1) << "the clock stopped";
    EXPECT_LT(SinkMonitor::loudness(held), heard);
    hold.reset();
    EXPECT_FALSE(heardFor(monitor, 1).empty()) << "the sound did not come back";
}

// The second sound track ends after a second while the first goes on: from then on the mixer
// hands out the first track's sound two seconds at a time. The gate closed in the middle of
// such a stretch silences the rest of it at once, as muting does.
TEST_F(LiveMoviePlayerSoundTest, TheGateSilencesSoundAlreadyHandedOutToPlay)
{
    const QString movie = folder.filePath(QStringLiteral("short-track.mov"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=160x120:rate=30:duration=6"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=600:duration=6:sample_rate=48000"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=1500:duration=1:sample_rate=48000"),
                                 QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                                 QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"), movie}),
              0);
    struct Case {
        const char* name;
        std::function<void(LiveMoviePlayer&)> quieten;
    };
    std::optional<OwnSoundGate::Hold> hold;
    const Case cases[] = {
        {"gate", [&](LiveMoviePlayer&) { hold = gate.hold(); }},
        {"mute", [](LiveMoviePlayer& player) { player.setMuted(true); }},
    };
    for (const Case& c : cases) {
        hold.reset();
        LiveMoviePlayer player(gate);
        player.setMovie(movie);
        player.play();
        ASSERT_TRUE(runUntil([&] { return player.currentTime() >= 1.5; }, 10000)) << c.name;
        SinkMonitor playing(sink.name() + ".monitor");
        ASSERT_GT(SinkMonitor::loudness(listen(playing)), heard) << c.name << ": nothing was heard";
        const double movieBefore = player.currentTime();
        const qint64 hostBefore = HostClock::now();
        c.quieten(player);
        const long long quietenedAt = playing.unread();
        ASSERT_GE(quietenedAt, 0) << c.name << ": the monitor cannot tell where it is";
        // From the sample the sink played as the sound was quietened on: what was queued for
        // the speakers (60 ms) must not play out, then the rest of the stretch (until 3 s)
        // plays on unheard.
        std::vector<float> after;
        for (int parts = 0; parts < 3; ++parts) {
            const std::vector<float> part = listen(playing);
            after.insert(after.end(), part.begin(), part.end());
        }
        EXPECT_LT(heardUntil(after) - double(quietenedAt) / SinkMonitor::rate, 0.03)
            << c.name << ": still heard at " << player.currentTime() << " s";
        std::vector<float> rest;
        for (int parts = 0; parts < 3; ++parts) {
            const std::vector<float> part = listen(playing);
            rest.insert(rest.end(), part.begin(), part.end());
        }
        EXPECT_LT(SinkMonitor::loudness(rest), heard) << c.name;
        EXPECT_LT(player.currentTime(), 3) << c.name << ": the stretch was over before it was listened to";
        EXPECT_GT(player.rate(), 0) << c.name;
        // The sound's next report of where it is, after the stretch: the clock did not skip
        // what was silenced. (A busy machine may let the speakers run dry, and the clock fall
        // behind the host's with them, never ahead.)
        ASSERT_TRUE(runUntil([&] { return player.currentTime() >= 3.3; }, 10000)) << c.name;
        const double movieMoved = player.currentTime() - movieBefore;
        const double hostMoved = double(HostClock::now() - hostBefore) / HostClock::second;
        EXPECT_LT(movieMoved - hostMoved, 0.012) << c.name << ": the clock skipped ahead";
    }
}

// A sink that takes nothing for a while (suspended, or asleep when playback starts) stalls
// the stream; once it plays again, so does the movie, without loading it again.
TEST_F(LiveMoviePlayerSoundTest, SoundComesBackAfterTheSpeakersStalled)
{
    LiveMoviePlayer player(gate);
    player.setMovie(fixture.path);
    player.play();
    ASSERT_FALSE(heardFor(monitor, 1).empty()) << "nothing was heard";
    ASSERT_TRUE(sink.suspend(true));
    ASSERT_TRUE(runUntil([&] { return !player.isSounding(); })) << "the suspended sink took the sound";
    const double stalledAt = player.currentTime();
    ASSERT_TRUE(runUntil([&] { return player.currentTime() > stalledAt + 0.2; })) << "the picture stopped";
    ASSERT_TRUE(sink.suspend(false));
    // Only what the sink plays from now on.
    SinkMonitor resumed(sink.name() + ".monitor");
    ASSERT_TRUE(resumed.isOpen()) << resumed.error().toStdString();
    EXPECT_FALSE(heardFor(resumed, 1).empty()) << "the sound did not come back";
    EXPECT_TRUE(player.isSounding());
    EXPECT_GT(player.rate(), 0);
}

// The clock jumps further than the pictures decoded ahead reach, as when a busy machine
// lets the player fall behind: the pictures whose time is over are passed over, and the one
// shown is the one at the clock, never one that is late.
TEST(LiveMoviePlayerTest, PicturesWhoseTimeIsOverAreDroppedNotShownLate)
{
    QTemporaryDir folder;
    FixtureMovie fixture;
    fixture.path = folder.filePath(QStringLiteral("counting.mov"));
    fixture.framesPerSecond = 60;
    fixture.seconds = 2;
    ASSERT_TRUE(fixture.write());

    std::atomic<qint64> host{0};  // microseconds
    const OwnSoundGate gate;
    LiveMoviePlayer player([&host] { return host.load(); }, gate);
    player.setPictureBounds(QSize(320, 240));
    player.setMovie(fixture.path);
    ASSERT_TRUE(runUntil([&] { return counterOf(player.picture()) == 0; }));

    struct Shown {
        int picture;
        double clock;
    };
    std::vector<Shown> shown;
    QObject::connect(&player, &MoviePlaying::pictureChanged, [&] {
        if (const auto number = counterOf(player.picture()))
            shown.push_back(Shown{*number, player.currentTime()});
    });
    player.play();
    // Each jump passes the pictures decoded ahead (8, 0.13 s) but stays short of a stale picture.
    const double jump = 0.21;
    for (int step = 1; step <= 3; ++step) {
        host += qint64(jump * 1e6);
        const int expected = int(std::floor(step * jump * fixture.framesPerSecond + 1e-6));
        ASSERT_TRUE(runUntil([&] { return counterOf(player.picture()) == expected; }))
            << "step " << step << " shows " << counterOf(player.picture()).value_or(-1);
    }
    for (const Shown& picture : shown)
        EXPECT_GE(double(picture.picture) / fixture.framesPerSecond, picture.clock - LiveMoviePlayer::lateAfter)
            << "picture " << picture.picture << " shown at " << picture.clock;
    EXPECT_EQ(player.statistics().late, 0);
    EXPECT_GE(player.statistics().shown, 3);
    EXPECT_GE(player.statistics().dropped, 3 * 8);
}
