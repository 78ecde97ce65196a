#include "Tarnwick/Platform/X11/ShmImagePool.h"

#include "Tarnwick/Platform/X11/ShmSegment.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/ProcessMappings.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace tarnwick;

namespace {

constexpr size_t kilobytes = 1024;

// A picture of `bytes` (a multiple of 4 KB) in a segment of the pool, filled with `colour`.
QImage picture(ShmImagePool& pool, size_t bytes, QRgb colour = qRgb(10, 20, 30))
{
    std::unique_ptr<ShmSegment> segment = pool.take(bytes);
    if (!segment)
        return {};
    QImage image = pool.wrap(std::move(segment), 1024, int(bytes / 4096), 4096, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

class ShmImagePoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_x.has(XcbExtension::shm)) << "the test display has no MIT-SHM"; }

    XcbConnection m_x;
};

// A picture holds its segment as long as any copy lives, on whichever thread the last goes;
// the next picture of that size is then made in it, with no new segment.
TEST_F(ShmImagePoolTest, APictureHoldsItsSegmentUntilItsLastCopyGoesOnAnyThread)
{
    ShmImagePool pool(m_x);
    pool.keep(1);
    QImage first = picture(pool, 256 * kilobytes);
    ASSERT_FALSE(first.isNull());
    const uchar* memory = first.constBits();
    EXPECT_EQ(pool.madeCount(), 1);

    QImage copy = first;
    first = QImage();
    EXPECT_EQ(pool.idleCount(), 0) << "a copy still holds it";
    std::thread([held = std::move(copy)]() mutable { held = QImage(); }).join();
    EXPECT_EQ(pool.idleCount(), 1);

    const QImage second = picture(pool, 256 * kilobytes, qRgb(200, 100, 0));
    EXPECT_EQ(second.constBits(), memory);
    EXPECT_EQ(pool.madeCount(), 1);
    EXPECT_EQ(second.pixel(3, 3), qRgb(200, 100, 0));
}

// Segments fit the pictures asked of them: a small one does not take (and hold for as long as
// it lives) a screen's segment, and only the largest idle ones, as many as kept, stay.
TEST_F(ShmImagePoolTest, PicturesTakeTheSegmentsThatFitThemAndOnlyTheLargestKeptOnesWait)
{
    struct Case {
        const char* name;
        std::vector<size_t> idle;  // pictures made and let go, in this order
        size_t asked;
        bool made;                 // a new segment for the picture asked
        size_t idleAfter;          // bytes waiting once that picture is let go too
    };
    const Case cases[] = {
        {"same size", {512 * kilobytes}, 512 * kilobytes, false, 512 * kilobytes},
        {"a bit smaller", {512 * kilobytes}, 400 * kilobytes, false, 512 * kilobytes},
        {"less than half", {512 * kilobytes}, 128 * kilobytes, true, 512 * kilobytes},
        {"larger", {512 * kilobytes}, 1024 * kilobytes, true, 1024 * kilobytes},
        {"the smaller of two that fit", {1024 * kilobytes, 600 * kilobytes}, 512 * kilobytes, false,
         1024 * kilobytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShmImagePool pool(m_x);
        pool.keep(qsizetype(c.idle.size()));
        {
            std::vector<QImage> made;
            for (const size_t bytes : c.idle)
                made.push_back(picture(pool, bytes));
        }
        ASSERT_EQ(pool.idleCount(), qsizetype(c.idle.size()));
        pool.keep(1);
        // One waits: the largest.
        ASSERT_EQ(pool.idleBytes(), *std::max_element(c.idle.begin(), c.idle.end()));
        const qsizetype madeBefore = pool.madeCount();
        {
            const QImage asked = picture(pool, c.asked);
            ASSERT_FALSE(asked.isNull());
            EXPECT_EQ(pool.madeCount() - madeBefore, c.made ? 1 : 0);
        }
        EXPECT_EQ(pool.idleBytes(), c.idleAfter);
    }
}

// A picture may outlive the grabber that made it and its connection (delivered while the
// application quits): it keeps its pixels and lets its memory go without the server.
TEST_F(ShmImagePoolTest, APictureOutlivingItsPoolAndConnectionKeepsItsPixelsAndGoesQuietly)
{
    auto x = std::make_unique<XcbConnection>();
    auto pool = std::make_unique<ShmImagePool>(*x);
    QImage survivor = picture(*pool, 64 * kilobytes, qRgb(1, 2, 3));
    // An idle one too, which the pool detaches itself.
    picture(*pool, 64 * kilobytes);
    EXPECT_EQ(pool->idleCount(), 1);
    pool.reset();
    x.reset();
    EXPECT_EQ(survivor.pixel(10, 10), qRgb(1, 2, 3));
    survivor = QImage();
}

// A segment given its memory on a pool thread keeps what it holds and waits for the next
// picture once done; one still on its way when the pool goes is let go there quietly.
TEST_F(ShmImagePoolTest, ASegmentPopulatedInTheBackgroundComesBackIdleWithItsBytes)
{
    ShmImagePool pool(m_x);
    pool.keep(1);
    std::unique_ptr<ShmSegment> segment = pool.take(1024 * kilobytes);
    ASSERT_TRUE(segment);
    std::fill_n(segment->data(), segment->size(), 0x5a);
    const uchar* memory = segment->data();
    pool.populateInBackground(std::move(segment));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(pool.idleCount(), 1);
    std::unique_ptr<ShmSegment> again = pool.take(1024 * kilobytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), memory);
    EXPECT_EQ(pool.madeCount(), 1);
    EXPECT_EQ(std::count(again->data(), again->data() + again->size(), 0x5a), qsizetype(again->size()));

    auto x = std::make_unique<XcbConnection>();
    auto gone = std::make_unique<ShmImagePool>(*x);
    for (int i = 0; i < 4; ++i)
        gone->populateInBackground(gone->take(8 * 1024 * kilobytes));
    gone.reset();
    x.reset();
    QThreadPool::globalInstance()->waitForDone();
}

// At rest the idle segments give their memory back, and so does one that a picture lets go
// until the next take; the taker finds it released and populates it, with the memory back.
TEST_F(ShmImagePoolTest, AtRestIdleSegmentsGiveTheirMemoryBackUntilTheNextTake)
{
    ShmImagePool pool(m_x);
    pool.keep(2);
    QImage held = picture(pool, 1024 * kilobytes);
    picture(pool, 1024 * kilobytes);
    ASSERT_EQ(pool.idleCount(), 1);
    ASSERT_EQ(pool.releasedBytes(), 0u);

    pool.rest();
    EXPECT_EQ(pool.releasedBytes(), pool.idleBytes());
    const uchar* memory = held.constBits();
    held = QImage();
    ASSERT_EQ(pool.idleCount(), 2);
    EXPECT_EQ(pool.releasedBytes(), pool.idleBytes()) << "a segment coming back while at rest goes too";
    EXPECT_LE(brackwen::testing::mappingAt(memory).value().rssKb, 8) << "its pages are gone";

    std::unique_ptr<ShmSegment> segment = pool.take(1024 * kilobytes);
    ASSERT_TRUE(segment);
    EXPECT_EQ(pool.madeCount(), 2) << "no new segment";
    ASSERT_TRUE(segment->isReleased());
    segment->populate();
    EXPECT_FALSE(segment->isReleased());
    EXPECT_GE(brackwen::testing::mappingAt(segment->data()).value().rssKb, qint64(1024));
    pool.giveBack(std::move(segment));
    EXPECT_EQ(pool.releasedBytes(), 1024 * kilobytes) << "the other still at rest, the taken one not since";
}
