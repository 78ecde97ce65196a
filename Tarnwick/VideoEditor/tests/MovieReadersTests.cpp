/*
 * Writes short fixture movies into a temporary folder, opens them with the picture reader and the
 * sound reader, and compares what comes out with what was put in. Each fixture picture carries its
 * number, which counterOf reads back, so a picture is identified by its content and not only by
 * its reported time. Sound is checked by length and by the loudness of known tones. The readers
 * keep a position: nextPicture, catchUpTo and read go on from the last answer, so the order of
 * calls within a test matters.
 */
#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/MovieSound.h"
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class MovieReadersTest : public ::testing::Test {
protected:
    // Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void. The path is
    // returned even when writing failed.
    QString movie(double seconds, std::vector<double> tones, const char* name)
    {
        FixtureMovie fixture;
        fixture.path = folder.filePath(QLatin1String(name));
        fixture.seconds = seconds;
        fixture.tones = std::move(tones);
        // At 30 pictures a second this puts a key frame every half second: 0, 15, 30 and so on.
        fixture.keyFrameInterval = 15;
        EXPECT_TRUE(fixture.write());
        return fixture.path;
    }

    // Deletes the movies when the fixture is destroyed, after the test body's own readers have
    // gone.
    QTemporaryDir folder;
};

} // namespace

TEST_F(MovieReadersTest, ThePictureAtATimeIsExactlyTheOneShownThenWhicheverWayTheTimesGo)
{
    auto opened = MovieFrames::open(movie(3, {0.5}, "three.mov"));
    ASSERT_TRUE(opened);
    MovieFrames& frames = *opened.value();
    EXPECT_NEAR(frames.duration(), 3, 0.05);
    EXPECT_TRUE(frames.hasSound());
    EXPECT_EQ(frames.displaySize(), QSize(320, 240));
    struct Case {
        double seconds;
        int picture;  // at 30 pictures a second
    };
    // Forward a little (decoding on), far (a key frame), back, between two pictures, past both ends.
    const Case cases[] = {{0, 0},     {0.1, 3},  {0.45, 13}, {1.234, 37}, {2.5, 75},  {0.51, 15},
                          {0.5, 15},  {0.499, 14}, {-1, 0},  {2.99, 89},  {5, 89},    {1.0, 30}};
    // The expected picture is the time times 30, rounded down: 0.45 s gives 13.5, so picture 13,
    // and 0.499 s gives 14.97, so 14. Three seconds hold pictures 0 to 89, which is why 2.99 s and
    // 5 s both give 89.
    for (const Case c : cases) {
        const std::optional<MoviePicture> picture = frames.pictureAt(c.seconds, QSize(320, 240));
        ASSERT_TRUE(picture) << c.seconds;
        EXPECT_EQ(counterOf(picture->image), c.picture) << c.seconds;
        EXPECT_NEAR(picture->time, c.picture / 30.0, 1e-3) << c.seconds;
    }
    // Playback goes on from the last answer, picture after picture.
    frames.pictureAt(1.0, QSize(320, 240));
    // The call above left the reader at picture 30, so the next is 31. Asking for another size
    // must not disturb the position.
    for (int n = 31; n < 40; ++n) {
        const std::optional<MoviePicture> next = frames.nextPicture(QSize(160, 120));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->image.size(), QSize(160, 120));
        EXPECT_EQ(counterOf(next->image), n);
    }
    frames.pictureAt(2.9, QSize(320, 240));
    int left = 0;
    // An empty answer marks the end. 2.9 s is picture 87, which pictureAt has already handed out.
    while (frames.nextPicture(QSize(320, 240)))
        ++left;
    EXPECT_EQ(left, 2) << "pictures 88 and 89, then the end";
}

TEST_F(MovieReadersTest, CatchingUpPassesOverThePicturesWhoseTimeIsOverAndNeverGoesBack)
{
    auto opened = MovieFrames::open(movie(3, {}, "behind.mov"));
    ASSERT_TRUE(opened);
    MovieFrames& frames = *opened.value();
    ASSERT_TRUE(frames.pictureAt(1.0, QSize(320, 240)));
    struct Case {
        double seconds;
        int picture;  // at 30 pictures a second
        int passedOver;
    };
    // Behind by half a second (past a key frame), by a picture and a half, not behind, at the end.
    const Case cases[] = {{1.5, 45, 14}, {1.55, 46, 0}, {1.6, 48, 1}, {0.5, 49, 0}, {9, 89, 39}};
    // The cases build on one another, starting after picture 30. Going to 1.5 s gives 45 and
    // passes over 31 to 44, which is 14 pictures. 0.5 s is already behind, so the answer is just
    // the next picture, 49. 9 s ends at 89 and passes over 50 to 89 less the last, which is 39.
    for (const Case c : cases) {
        const std::optional<MoviePicture> picture = frames.catchUpTo(c.seconds, QSize(320, 240));
        ASSERT_TRUE(picture) << c.seconds;
        EXPECT_EQ(counterOf(picture->image), c.picture) << c.seconds;
        EXPECT_EQ(picture->passedOver, c.passedOver) << c.seconds;
    }
    EXPECT_FALSE(frames.catchUpTo(9, QSize(320, 240))) << "the end";
}

TEST_F(MovieReadersTest, AThumbnailMayBeAnyPictureWithinItsTolerance)
{
    auto opened = MovieFrames::open(movie(3, {}, "silent.mov"));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened.value()->hasSound());
    for (const auto& [seconds, tolerance] : {std::pair{1.3, 0.2}, std::pair{2.2, 0.05}, std::pair{0.05, 0.5}}) {
        const auto picture = opened.value()->pictureNear(seconds, tolerance, QSize(240, 240));
        ASSERT_TRUE(picture);
        // One picture's length is allowed on top of the tolerance.
        EXPECT_LE(std::abs(picture->time - seconds), tolerance + 1.0 / 30) << seconds;
        // The reported time must belong to the picture returned. Rounding is used because a time
        // just under n/30 would otherwise be cut down to n - 1.
        EXPECT_EQ(counterOf(picture->image), int(std::lround(picture->time * 30)));
    }
}

TEST_F(MovieReadersTest, SoundStartsExactlyWhereItIsAskedAndEndsWithTheTrack)
{
    const QString path = movie(2, {0.5}, "tone.mov");
    auto opened = MovieSound::open(path);
    ASSERT_TRUE(opened);
    MovieSound& sound = *opened.value();
    // One reader serves all three starts, so seek must also work after the track has been read to
    // its end.
    for (const double from : {0.0, 0.75, 1.5}) {
        ASSERT_TRUE(sound.seek(from));
        size_t samples = 0;
        float loudest = 0;
        for (std::vector<float> chunk = sound.read(); !chunk.empty(); chunk = sound.read()) {
            samples += chunk.size();
            for (const float sample : chunk)
                loudest = std::max(loudest, std::abs(sample));
        }
        // Samples of all channels are counted together, so the count is divided by the channels
        // before the rate.
        const double seconds = double(samples) / MovieSound::channels / MovieSound::sampleRate;
        EXPECT_NEAR(seconds, 2 - from, 0.05) << from;
        EXPECT_NEAR(loudest, 0.5, 0.1) << from;
    }
    EXPECT_FALSE(MovieSound::open(movie(1, {}, "quiet.mov"))) << "a movie without sound has none to play";
    EXPECT_FALSE(MovieFrames::open(folder.filePath(QStringLiteral("missing.mov"))));
}

TEST_F(MovieReadersTest, EverySoundTrackIsHeardMixedFromWhereverPlayStarts)
{
    // A recording's two tracks: the microphone first, the computer sound second.
    FixtureMovie fixture;
    fixture.path = folder.filePath(QStringLiteral("two.mov"));
    fixture.tones = {0.4, 0.3};
    // Two distinct pitches let each track be measured on its own within the mix; the levels add up
    // to at most 0.7, below full scale.
    fixture.pitches = {600, 1500};
    ASSERT_TRUE(fixture.write());
    auto opened = MovieSound::open(fixture.path);
    ASSERT_TRUE(opened);
    MovieSound& sound = *opened.value();
    for (const double from : {0.0, 0.7}) {
        ASSERT_TRUE(sound.seek(from));
        std::vector<float> heard;
        for (std::vector<float> chunk = sound.read(); !chunk.empty(); chunk = sound.read())
            heard.insert(heard.end(), chunk.begin(), chunk.end());
        EXPECT_NEAR(double(heard.size()) / MovieSound::channels / MovieSound::sampleRate, 2 - from, 0.05) << from;
        // Left and right alike; the first 0.1 s left out, where the encoder's start may still ring.
        const std::vector<float> settled(heard.begin() + MovieSound::sampleRate / 10 * MovieSound::channels,
                                         heard.end());
        for (const int channel : {0, 1}) {
            EXPECT_NEAR(MovieProbe::toneLevel(settled, MovieSound::sampleRate, 600, MovieSound::channels, channel),
                        0.4, 0.05)
                << from;
            EXPECT_NEAR(MovieProbe::toneLevel(settled, MovieSound::sampleRate, 1500, MovieSound::channels, channel),
                        0.3, 0.05)
                << from;
            // No track plays 1000, so a level here would mean that the mix had been distorted or
            // the measurement picks up other pitches.
            EXPECT_LT(MovieProbe::toneLevel(settled, MovieSound::sampleRate, 1000, MovieSound::channels, channel),
                      0.02)
                << from;
        }
    }
}
