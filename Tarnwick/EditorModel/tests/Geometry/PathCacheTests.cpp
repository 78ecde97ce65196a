/*
 * Checks a store of finished paths that outlives a single test and is shared between threads. The
 * caller passes a mark and a maker; the maker runs when no path is stored for that state of the
 * mark, and later calls get its result back. Paths from earlier tests may still be there, so the
 * tests use fresh ids and do not expect to start empty.
 */
#include "Tarnwick/EditorModel/Geometry/PathCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tarnwick;

namespace {

// A new id per call gives a key that no earlier test has stored.
Annotation freshMark()
{
    return {QUuid::createUuid(), Shape::Line{{0, 0}, {10, 0}}, rgba::red, 2, LineStyle::pencil};
}

VectorPath segment(double length)
{
    VectorPath path;
    path.moveTo({0, 0});
    path.lineTo({length, 0});
    return path;
}

} // namespace

TEST(PathCache, BuildsOncePerMarkStateAndIgnoresColourAndPointer)
{
    int made = 0;
    const auto maker = [&made] {
        ++made;
        return std::optional(segment(5));
    };
    Annotation mark = freshMark();
    const auto first = PathCache::path(mark, maker);
    ASSERT_TRUE(first);
    mark.color = rgba::blue;
    mark.pointer = Pointer{{3, 3}, PointerKind::tail};
    EXPECT_EQ(PathCache::path(mark, maker), first);
    EXPECT_EQ(made, 1);

    for (auto change : std::initializer_list<void (*)(Annotation&)>{
             [](Annotation& m) { m.lineWidth = 3; },
             [](Annotation& m) { m.lineStyle = LineStyle::dashed; },
             [](Annotation& m) { m.smoothing = StrokeSmoothing::strong; },
             [](Annotation& m) { m.shape = Shape::Line{{0, 0}, {11, 0}}; },
             [](Annotation& m) { m.id = QUuid::createUuid(); },
         }) {
        // Starting from the same mark each time, a copy differs from it in one property, so one
        // build above and five here make 6.
        Annotation changed = mark;
        change(changed);
        PathCache::path(changed, maker);
    }
    EXPECT_EQ(made, 6);
}

TEST(PathCache, AMakerThatGivesNothingStoresNothing)
{
    int calls = 0;
    const Annotation mark = freshMark();
    const auto none = [&calls] {
        ++calls;
        return std::optional<VectorPath>();
    };
    EXPECT_FALSE(PathCache::path(mark, none));
    EXPECT_FALSE(PathCache::path(mark, [&calls] {
        ++calls;
        return std::optional(VectorPath());
    }));
    // Had the missing or the empty path been stored, this maker would not run and calls would stay
    // at 2.
    EXPECT_FALSE(PathCache::path(mark, none));
    EXPECT_EQ(calls, 3);
}

TEST(PathCache, EmptiesAllAtOnceWhenFull)
{
    const auto maker = [] { return std::optional(segment(1)); };
    // Fill until the store empties itself (it then holds the one new path).
    qsizetype before = PathCache::count();
    // The count at the start is unknown, so the loop watches for the first fall. From an empty
    // store that takes capacity + 1 calls: 256 fill it and the next one empties it.
    for (int i = 0; i <= PathCache::capacity && PathCache::count() >= before; ++i) {
        before = PathCache::count();
        PathCache::path(freshMark(), maker);
    }
    ASSERT_EQ(PathCache::count(), 1);
    for (int i = 1; i < PathCache::capacity; ++i)
        PathCache::path(freshMark(), maker);
    EXPECT_EQ(PathCache::count(), 256);
    PathCache::path(freshMark(), maker);
    EXPECT_EQ(PathCache::count(), 1);
}

TEST(PathCache, ThreadsAskingForTheSameMarkAllGetAPath)
{
    const Annotation mark = freshMark();
    std::atomic<int> empty = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // A maker that asks the cache itself must not deadlock.
                const auto path = PathCache::path(mark, [] {
                    const Annotation other = freshMark();
                    PathCache::path(other, [] { return std::optional(segment(2)); });
                    return std::optional(segment(3));
                });
                // The inner path ends at x = 2, so mixing up the two marks counts as a failure
                // just like a missing path.
                empty += !path || path->points().back() != Point(3, 0);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(empty, 0);
}
