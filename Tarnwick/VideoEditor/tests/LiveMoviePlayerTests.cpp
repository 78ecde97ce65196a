#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"
#include "tests/support/RunUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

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
    LiveMoviePlayer player([&host] { return host.load(); });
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
