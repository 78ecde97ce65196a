/*
 * Checks which previews get decoded, which are dropped from the queue and which stay cached. A
 * gate takes the place of the real decoder: worker threads stop inside it until the test releases
 * them, so the test decides what is running and what is still queued when the view moves. Results
 * arrive from other threads, so the tests wait for them with runUntil or waitForDone before they
 * assert.
 */
#include "Tarnwick/History/HistoryPreviews.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// Holds every decode until opened, and counts the ones that ran.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Raised before the wait, while decoded is raised after it, so the difference is the number of
    // threads held at the gate.
    int entered = 0;
    int decoded = 0;
    int largest = 0;

    // The returned function keeps a pointer to this gate, so the gate must outlive the previews;
    // the tests declare it first for that reason.
    HistoryPreviews::Decode decode()
    {
        return [this](const CaptureItem&, int maxPixels) -> std::optional<QImage> {
            std::unique_lock lock(mutex);
            ++entered;
            // Waiting gives up the mutex, which lets a second decode enter while the first is
            // held. Once open is set, later decodes pass straight through.
            changed.wait(lock, [this] { return open; });
            ++decoded;
            largest = std::max(largest, maxPixels);
            return QImage(4, 4, QImage::Format_ARGB32);
        };
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return decoded;
    }
    int waiting()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
};

QList<CaptureItem> someItems(int count)
{
    QList<CaptureItem> items;
    for (int i = 0; i < count; ++i)
        items.append(historyItem(QStringLiteral("2026-12-10T10:00:00Z")));
    return items;
}

} // namespace

TEST(HistoryPreviews, DecodesOfTilesScrolledAwayAreDroppedBeforeTheyStart)
{
    Gate gate;
    // The size asked for, 9999, is above the cap checked below; room for 300 previews means none
    // of the 40 is pushed out; two threads do the decoding.
    HistoryPreviews previews(gate.decode(), 9999, 300, 2);
    const QList<CaptureItem> items = someItems(40);
    for (const CaptureItem& item : items)
        previews.load(item);
    // Both threads are inside a decode (the first two items) when the view moves.
    ASSERT_TRUE(runUntil([&] { return gate.waiting() == 2; }));
    // Only the last four are still on screen.
    previews.keepOnly({items[36].id(), items[37].id(), items[38].id(), items[39].id()});
    gate.release();
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(items.end() - 4, items.end(), [&](const CaptureItem& i) { return previews.preview(i.id()); });
    }));
    previews.waitForDone();
    // The two already running when the view moved, and the four wanted.
    EXPECT_EQ(gate.count(), 6);
    EXPECT_EQ(gate.largest, HistoryPreviews::largestSide) << "never above the cap";
    // Item 2 was queued but never started, so its loading state has to end without a decode.
    ASSERT_TRUE(runUntil([&] { return !previews.isLoading(items[0].id()) && !previews.isLoading(items[2].id()); }));
    EXPECT_TRUE(previews.preview(items[0].id())) << "a decode already done is kept";
    EXPECT_FALSE(previews.preview(items[2].id()));
    previews.load(items[2]);
    EXPECT_TRUE(runUntil([&] { return previews.preview(items[2].id()); })) << "asked again, it is decoded";
}

TEST(HistoryPreviews, TheCacheIsBoundedAndKeepsTheTilesOnScreen)
{
    Gate gate;
    gate.release();
    HistoryPreviews previews(gate.decode(), 200, 10, 3);
    const QList<CaptureItem> items = someItems(25);
    for (const CaptureItem& item : items) {
        // Item 0 is named as on screen in every round, so it outlasts newer items. Item 5 is named
        // only in its own round and is gone by the end.
        previews.keepOnly({item.id(), items[0].id()});
        previews.load(item);
        ASSERT_TRUE(runUntil([&] { return previews.preview(item.id()); }));
    }
    EXPECT_EQ(previews.cachedCount(), 10);
    EXPECT_TRUE(previews.preview(items[0].id())) << "a tile on screen stays";
    EXPECT_TRUE(previews.preview(items[24].id()));
    EXPECT_FALSE(previews.preview(items[5].id()));
}

TEST(HistoryPreviews, AnUnreadableFileIsNotTriedAgainUntilForgotten)
{
    int calls = 0;
    HistoryPreviews previews([&calls](const CaptureItem&, int) -> std::optional<QImage> {
        ++calls;
        return std::nullopt;
    }, 200, 10, 1);
    const CaptureItem item = someItems(1).first();
    previews.load(item);
    ASSERT_TRUE(runUntil([&] { return previews.isUnreadable(item.id()); }));
    previews.load(item);
    // The plain counter is written on a worker thread, so it is read only once the work is done.
    previews.waitForDone();
    EXPECT_EQ(calls, 1);
    previews.forget(item.id());
    previews.load(item);
    previews.waitForDone();
    EXPECT_EQ(calls, 2);
}

TEST(HistoryPreviews, ADecodeFinishingAfterAClearStillStoresItsResult)
{
    Gate gate;
    HistoryPreviews previews(gate.decode(), 200, 10, 1);
    const CaptureItem item = someItems(1).first();
    previews.load(item);
    // The gate is still shut here, so the decode cannot have finished before the clear.
    previews.clear();
    gate.release();
    EXPECT_TRUE(runUntil([&] { return previews.preview(item.id()); }));
}
