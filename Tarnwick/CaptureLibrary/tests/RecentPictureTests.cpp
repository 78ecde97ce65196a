/*
 * Checks the memory that holds one recent picture and spares the library a reading of its file,
 * first by itself and then inside the library. By itself it is governed by a lifetime and by
 * regular looks at whether anyone else shares the picture, so some tests run the event loop to let
 * its timers fire. Inside the library, the history file is overwritten with junk: a load that
 * still succeeds was served from memory, and one that fails went to the file.
 */
#include "Tarnwick/CaptureLibrary/RecentPicture.h"
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include "tests/support/RunUntil.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace std::chrono_literals;

namespace {

void runEvents(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Brings both sides to one format, so that only the pixels are compared. No picture becomes a null
// image, which equals no real one.
QImage pixels(const std::optional<QImage>& image)
{
    return image ? image->convertToFormat(QImage::Format_ARGB32) : QImage();
}

} // namespace

TEST(RecentPicture, KeepsOnePictureOfOneCaptureForAWhile)
{
    RecentPicture recent(100ms);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    recent.keep(a, picture(8, 6));
    EXPECT_EQ(pixels(recent.picture(a)), pixels(picture(8, 6)));
    EXPECT_FALSE(recent.picture(b));
    recent.drop(b);
    EXPECT_TRUE(recent.picture(a)) << "another capture's change leaves it";

    recent.keep(b, picture(4, 3));
    EXPECT_FALSE(recent.picture(a)) << "one picture at most";
    EXPECT_TRUE(recent.picture(b));
    recent.drop(b);
    EXPECT_FALSE(recent.picture(b));

    recent.keep(a, picture(8, 6));
    // Three times the lifetime, to leave room for a late timer.
    runEvents(300ms);
    EXPECT_FALSE(recent.picture(a)) << "let go after its lifetime";
}

TEST(RecentPicture, HeldHereAloneItGoesAtALookAndSharedItStays)
{
    // With an hour for both times no timer interferes, and only the calls of trim() below can let
    // the picture go.
    RecentPicture recent(1h, 1h);
    const QUuid id = QUuid::createUuid();
    recent.keep(id, picture(8, 6));
    // Copies of a QImage share their pixels, so this one is a second holder of the same data until
    // it is reset.
    std::optional<QImage> editorsCopy = recent.picture(id);
    recent.trim();
    EXPECT_TRUE(recent.picture(id)) << "an editor shares it: keeping it costs nothing";
    editorsCopy.reset();
    recent.trim();
    EXPECT_FALSE(recent.picture(id)) << "held here alone";
}

TEST(RecentPicture, LooksWhetherItIsHeldAloneOnItsOwn)
{
    RecentPicture recent(1h, 20ms);
    const QUuid id = QUuid::createUuid();
    recent.keep(id, picture(8, 6));
    // The lifetime of an hour cannot explain the loss, so a look every 20 ms must. The copy made
    // by the condition is gone before events run again and does not count as a holder.
    EXPECT_TRUE(brackwen::testing::runUntil([&] { return !recent.picture(id); }));
}

TEST(RecentPicture, KeepsNoLargePicture)
{
    RecentPicture recent;
    const QUuid id = QUuid::createUuid();
    // One bit a pixel: the size counts, not the bytes.
    const QImage large(8000, 5001, QImage::Format_Mono);
    ASSERT_FALSE(large.isNull());
    recent.keep(id, large);
    EXPECT_FALSE(recent.picture(id));
    recent.keep(id, QImage());
    EXPECT_FALSE(recent.picture(id));
}

namespace {

class RecentPictureTest : public LibraryTest {
protected:
    // The capture's history file no longer holds a picture.
    static void spoil(const CaptureItem& item)
    {
        QFile file(item.historyURL.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture");
    }
};

} // namespace

TEST_F(RecentPictureTest, TheLatestDeliveryIsLoadedWithoutReadingItsFile)
{
    const CaptureItem item = stored(capture(picture(40, 30)));
    spoil(item);
    EXPECT_EQ(pixels(await(library.loadImage(item))), pixels(picture(40, 30)));
}

TEST_F(RecentPictureTest, AnOlderCaptureIsReadFromItsFile)
{
    const CaptureItem older = stored(capture(picture(40, 30)));
    // Takes the single place in memory. The older capture then loads from its good file and fails
    // once that is spoilt, which also shows that the first load did not put it into memory.
    stored(capture(picture(20, 10)));
    EXPECT_EQ(pixels(await(library.loadImage(older))), pixels(picture(40, 30)));
    spoil(older);
    EXPECT_FALSE(await(library.loadImage(older)));
}

TEST_F(RecentPictureTest, AReplacedPictureIsNeverServedFromMemory)
{
    const CaptureItem item = stored(capture(picture(40, 30)));
    const auto replaced = await(library.replaceImage(item, picture(30, 20, QColor(200, 40, 40)), 1));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(pixels(await(library.loadImage(replaced.value()))), pixels(picture(30, 20, QColor(200, 40, 40))));
    // The load above could have come from either place; failing now shows that the replacement is
    // not held in memory.
    spoil(replaced.value());
    EXPECT_FALSE(await(library.loadImage(replaced.value())));
}

TEST_F(RecentPictureTest, ACaptureTakenOutOfTheHistoryIsNotLoadedAnyMore)
{
    const CaptureItem item = stored(capture(picture(40, 30)));
    // The delivery left the picture in memory, so the removal has to drop it there too, or the
    // load would succeed without a file.
    ASSERT_FALSE(await(library.removeFromHistory(item)));
    EXPECT_FALSE(await(library.loadImage(item)));
}
