#include "Tarnwick/Core/Stitching/ScrollMatcher.h"

#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"
#include "Tarnwick/Core/tests/Stitching/StitchPrinters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace tarnwick;
using tarnwick::testing::ScrollPage;


namespace {

constexpr int reducedWidth = FrameRows::reducedWidth;
using Cells = std::array<int, 64>;

const ScrollMatch lostMatch{ScrollMatch::Lost{}};
const ScrollMatch unchangedMatch{ScrollMatch::Unchanged{}};
const ScrollMatch tornMatch{ScrollMatch::Torn{}};
ScrollMatch moved(int rows)
{
    return {ScrollMatch::Moved{rows}};
}

// Rows of 64 cell values on a 192-column gray frame: cell j fills columns
// 19 + 73j/32 ..< 19 + 73(j+1)/32, so each cell's mean is exactly its value.
FrameRows fingerprint(const std::vector<Cells>& rows)
{
    std::vector<std::uint8_t> pixels(size_t(reducedWidth) * rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::uint8_t* line = pixels.data() + i * reducedWidth;
        for (int j = 0; j < 64; ++j) {
            for (int x = 19 + 73 * j / 32; x < 19 + 73 * (j + 1) / 32; ++x)
                line[x] = std::uint8_t(rows[i][j]);
        }
    }
    return FrameRows::fromPixels(pixels, reducedWidth, int(rows.size()));
}

// Rows of random even cell values: every row has detail.
std::vector<Cells> randomRows(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Cells> rows(static_cast<size_t>(count));
    for (Cells& row : rows) {
        for (int& cell : row)
            cell = 20 + 2 * int(random() % 100);
    }
    return rows;
}

Cells flat(int value)
{
    Cells cells;
    cells.fill(value);
    return cells;
}

std::vector<Cells> slice(const std::vector<Cells>& rows, int from, int count)
{
    return {rows.begin() + from, rows.begin() + from + count};
}

} // namespace

TEST(ScrollMatcherTests, findsKnownShifts)
{
    const std::vector<Cells> page = randomRows(900, 1);
    const FrameRows a = fingerprint(slice(page, 100, 300));
    for (int shift : {1, 2, 37, 150, 274}) {
        const FrameRows b = fingerprint(slice(page, 100 + shift, 300));
        EXPECT_EQ(ScrollMatcher::match(a, b, 0, 0), moved(shift)) << "shift " << shift;
        // From row 1: the first row of b is smoothed with itself in place of a row above.
        // The last row of the overlap is not compared: the row of a below it is read.
        EXPECT_EQ(ScrollMatcher::best(a, b, 1, 0), (ScrollMatcher::Guess{shift, 0.0f, 300 - shift - 2}))
            << "shift " << shift;
        // Upward scrolling: the same pair with the arguments swapped.
        EXPECT_EQ(ScrollMatcher::match(b, a, 0, 0), lostMatch) << "shift " << shift;
    }
    // 24 rows are the least that can show a shift.
    EXPECT_EQ(ScrollMatcher::match(a, fingerprint(slice(page, 100 + 275, 300)), 0, 0), moved(275));
    // Fewer than 24 rows overlap.
    EXPECT_EQ(ScrollMatcher::match(a, fingerprint(slice(page, 100 + 290, 300)), 0, 0), lostMatch);
}

TEST(ScrollMatcherTests, findsShiftsOfRealFrames)
{
    const QImage page = ScrollPage::page(1280, 3000, 7);
    const QImage header = ScrollPage::bar(1280, 48, 8);
    const QImage footer = ScrollPage::bar(1280, 30, 9);
    const FrameRows a = *FrameRows::fromImage(ScrollPage::frame(page, 800, 720, header, footer));
    for (int shift : {1, 3, 37, 200, 500}) {
        const FrameRows down = *FrameRows::fromImage(ScrollPage::frame(page, 800 + shift, 720, header, footer));
        const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(a, down);
        EXPECT_GE(edges.top, 48) << "shift " << shift;
        EXPECT_GE(edges.bottom, 30) << "shift " << shift;
        EXPECT_EQ(ScrollMatcher::match(a, down, edges.top, edges.bottom), moved(shift)) << "shift " << shift;

        const FrameRows up = *FrameRows::fromImage(ScrollPage::frame(page, 800 - shift, 720, header, footer));
        const ScrollMatcher::Edges upEdges = ScrollMatcher::staticEdges(a, up);
        EXPECT_EQ(ScrollMatcher::match(a, up, upEdges.top, upEdges.bottom), lostMatch) << "shift " << shift;
        EXPECT_EQ(ScrollMatcher::match(up, a, upEdges.top, upEdges.bottom), moved(shift)) << "shift " << shift;
    }
}

TEST(ScrollMatcherTests, unrelatedFramesAreLost)
{
    const FrameRows a = fingerprint(randomRows(300, 2));
    const FrameRows b = fingerprint(randomRows(300, 3));
    EXPECT_EQ(ScrollMatcher::match(a, b, 0, 0), lostMatch);
    EXPECT_GT(ScrollMatcher::best(a, b, 0, 0).cost, 3.0f);

    const QImage one = ScrollPage::frame(ScrollPage::page(1280, 720, 11), 0, 720);
    const QImage other = ScrollPage::frame(ScrollPage::page(1280, 720, 12), 0, 720);
    const FrameRows x = *FrameRows::fromImage(one);
    const FrameRows y = *FrameRows::fromImage(other);
    const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(x, y);
    EXPECT_EQ(ScrollMatcher::match(x, y, edges.top, edges.bottom), lostMatch);
    EXPECT_EQ(ScrollMatcher::match(y, x, edges.top, edges.bottom), lostMatch);
}

TEST(ScrollMatcherTests, staticEdgesFindHeaderAndFooter)
{
    const std::vector<Cells> page = randomRows(600, 4);
    const std::vector<Cells> header = randomRows(12, 5);
    const std::vector<Cells> footer = randomRows(7, 6);
    auto frame = [&](int offset) {
        std::vector<Cells> rows = header;
        const std::vector<Cells> view = slice(page, offset, 200);
        rows.insert(rows.end(), view.begin(), view.end());
        rows.insert(rows.end(), footer.begin(), footer.end());
        return fingerprint(rows);
    };
    const FrameRows a = frame(50);
    const FrameRows b = frame(90);
    EXPECT_EQ(ScrollMatcher::staticEdges(a, b), (ScrollMatcher::Edges{12, 7}));
    EXPECT_EQ(ScrollMatcher::match(a, b, 12, 7), moved(40));
    EXPECT_EQ(ScrollMatcher::staticEdges(a, a), (ScrollMatcher::Edges{219, 0}));
    EXPECT_EQ(ScrollMatcher::match(a, a, 219, 0), unchangedMatch);
    EXPECT_EQ(ScrollMatcher::match(a, a, 0, 0), unchangedMatch);
}

// Rows count as the same unless more than 3 of their cells differ by more than 12.
TEST(ScrollMatcherTests, smallDifferencesAreNotMaterial)
{
    struct Case {
        int cells;
        int delta;
        int top;
    };
    const Case cases[] = {{3, 36, 100}, {4, 12, 100}, {4, 14, 0}, {64, 14, 0}};
    const std::vector<Cells> rows = randomRows(100, 7);
    for (const Case& c : cases) {
        std::vector<Cells> changed = rows;
        // A block of rows, so that the smoothed values change by the full delta.
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < c.cells; ++j)
                changed[i][j] += c.delta;
        }
        const FrameRows a = fingerprint(rows);
        const FrameRows b = fingerprint(changed);
        ASSERT_NE(a.hashes[0], b.hashes[0]);
        const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(a, b);
        EXPECT_EQ(edges.top, c.top) << c.cells << " cells changed by " << c.delta;
        // Row 9 changes by three quarters of delta only (smoothing), so 91 rows are the same at the bottom.
        EXPECT_EQ(edges.bottom, c.top == 100 ? 0 : 91) << c.cells << " cells changed by " << c.delta;
    }
}

// Only rows with detail in the second frame are compared.
TEST(ScrollMatcherTests, uniformSecondFrame)
{
    const FrameRows textured = fingerprint(randomRows(200, 8));
    const FrameRows gray = fingerprint(std::vector<Cells>(200, flat(128)));
    EXPECT_EQ(ScrollMatcher::match(textured, gray, 0, 0), lostMatch);
    EXPECT_EQ(ScrollMatcher::best(textured, gray, 0, 0), ScrollMatcher::Guess{});
    EXPECT_EQ(ScrollMatcher::match(gray, gray, 0, 0), unchangedMatch);

    std::vector<Cells> shaded(200, flat(128));
    shaded[150] = flat(129);
    EXPECT_EQ(ScrollMatcher::match(gray, fingerprint(shaded), 0, 0), lostMatch);
    // The difference lies below the band.
    EXPECT_EQ(ScrollMatcher::match(gray, fingerprint(shaded), 0, 51), unchangedMatch);
}

TEST(ScrollMatcherTests, framesOfDifferentHeights)
{
    const std::vector<Cells> rows = randomRows(300, 9);
    const FrameRows a = fingerprint(slice(rows, 0, 200));
    const FrameRows b = fingerprint(slice(rows, 10, 199));
    EXPECT_EQ(ScrollMatcher::match(a, b, 0, 0), lostMatch);
    EXPECT_EQ(ScrollMatcher::best(a, b, 0, 0), ScrollMatcher::Guess{});
}

// A shift that lands half-way between two rows counts as the next whole row.
TEST(ScrollMatcherTests, halfRowShiftCountsUp)
{
    const std::vector<Cells> page = randomRows(400, 10);
    for (int shift : {5, 60}) {
        std::vector<Cells> between(300);
        for (int k = 0; k < 300; ++k) {
            for (int j = 0; j < 64; ++j)
                between[k][j] = (page[k + shift][j] + page[k + shift + 1][j]) / 2;
        }
        const FrameRows a = fingerprint(slice(page, 0, 300));
        const FrameRows b = fingerprint(between);
        EXPECT_EQ(ScrollMatcher::match(a, b, 0, 0), moved(shift + 1)) << "shift " << shift << ".5";
    }
}

TEST(ScrollMatcherTests, needs24DetailedRows)
{
    for (int detailed : {23, 24}) {
        // A textured block in a gray page, 10 rows higher in the second frame.
        std::vector<Cells> page(260, flat(128));
        const std::vector<Cells> block = randomRows(detailed, 11);
        std::copy(block.begin(), block.end(), page.begin() + 70);
        const FrameRows a = fingerprint(slice(page, 0, 200));
        const FrameRows b = fingerprint(slice(page, 10, 200));
        EXPECT_EQ(ScrollMatcher::match(a, b, 0, 0), detailed == 24 ? moved(10) : lostMatch) << detailed << " rows";
    }
}

TEST(ScrollMatcherTests, bandOfOneRow)
{
    const std::vector<Cells> rows = randomRows(100, 12);
    std::vector<Cells> changed = rows;
    changed[99] = flat(40);
    const FrameRows a = fingerprint(rows);
    EXPECT_EQ(ScrollMatcher::match(a, fingerprint(changed), 99, 0), lostMatch);
    EXPECT_EQ(ScrollMatcher::match(a, fingerprint(changed), 98, 1), unchangedMatch);
    EXPECT_EQ(ScrollMatcher::best(a, fingerprint(changed), 99, 0), ScrollMatcher::Guess{});
}

TEST(ScrollMatcherTests, limitsAreInclusive)
{
    const std::vector<Cells> page = randomRows(400, 13);

    // Every cell of the moved frame 3 (or 4) levels brighter: a fine cost of exactly 3 (or 4).
    for (int offset : {3, 4}) {
        std::vector<Cells> brighter = slice(page, 20, 300);
        for (Cells& row : brighter) {
            for (int& cell : row)
                cell += offset;
        }
        const FrameRows a = fingerprint(slice(page, 0, 300));
        const FrameRows b = fingerprint(brighter);
        // From row 1: the first row of b is smoothed with itself in place of a row above.
        EXPECT_EQ(ScrollMatcher::best(a, b, 1, 0), (ScrollMatcher::Guess{20, float(offset), 278}));
        EXPECT_EQ(ScrollMatcher::match(a, b, 1, 0), offset == 3 ? moved(20) : lostMatch) << "offset " << offset;
    }

    // One cell in every row 16 (or 17) levels brighter: a cost at shift 0 of 0.25 (or 0.265625).
    for (int offset : {16, 17}) {
        std::vector<Cells> brighter = slice(page, 0, 300);
        for (Cells& row : brighter)
            row[5] += offset;
        const FrameRows a = fingerprint(slice(page, 0, 300));
        EXPECT_EQ(ScrollMatcher::match(a, fingerprint(brighter), 0, 0), offset == 16 ? unchangedMatch : lostMatch)
            << "offset " << offset;
    }
}

// A frame read in the middle of a repaint shows rows of two scroll positions. Placed by its
// upper part, its lower rows would be stitched at the wrong place or twice; it is torn. Small
// differences a real page shows between two frames still leave it moved.
TEST(ScrollMatcherTests, tornFramesAreNotPlaced)
{
    for (int reducedWidth : {480, 1280}) {
        const QImage page = ScrollPage::page(reducedWidth, 3000, 14);
        const QImage header = ScrollPage::bar(reducedWidth, 48, 15);
        const QImage footer = ScrollPage::bar(reducedWidth, 30, 16);
        auto at = [&](int offset) { return ScrollPage::frame(page, offset, 720, header, footer); };
        // Empty table rows, 20 apart, at the bottom of both frames: the new rows look like
        // rows of the frame before, unmoved, but are alike.
        QImage table = page.copy();
        ScrollPage::fill(table, 0, 1200, reducedWidth, 320, {250, 250, 250});
        for (int row = 1200; row < 1520; row += 20)
            ScrollPage::fill(table, 0, row, reducedWidth, 1, {190, 190, 190});
        for (int x = 30; x < reducedWidth; x += 60)
            ScrollPage::fill(table, x, 1200, 2, 320, {90, 90, 90});
        const QImage before = at(800);

        // Rows 618 ..< 628 are the last of the overlap, right above the new rows.
        QImage caret = at(860);
        ScrollPage::fill(caret, reducedWidth / 3, 606, 2, 18, {0, 0, 0});
        QImage animation = at(860);
        ScrollPage::fill(animation, reducedWidth / 2, 596, 32, 32, {200, 30, 30});
        QImage buttonBefore = before.copy();
        QImage button = at(860);
        ScrollPage::fill(buttonBefore, reducedWidth * 6 / 10, 590, 48, 48, {30, 90, 200});
        ScrollPage::fill(button, reducedWidth * 6 / 10, 590, 48, 48, {30, 90, 200});
        QImage stickyHeader = at(860);
        ScrollPage::fill(stickyHeader, 0, 48, reducedWidth, 40, {220, 220, 230});
        ScrollPage::fill(stickyHeader, 30, 58, 80, 20, {60, 60, 160});

        struct Case {
            const char* name;
            QImage earlier;
            QImage frame;
            ScrollMatch expected;
        };
        const Case cases[] = {
            {"clean", before, at(860), moved(60)},
            {"noise of 2 levels", before, ScrollPage::noisy(at(860), 2, 17), moved(60)},
            {"noise in both", ScrollPage::noisy(before, 2, 18), ScrollPage::noisy(at(860), 2, 17), moved(60)},
            {"half a row further", before, ScrollPage::halfRowPast(page, 860, 720, header, footer), moved(61)},
            {"blinking caret", before, caret, moved(60)},
            {"small animation", before, animation, moved(60)},
            {"fixed button", buttonBefore, button, moved(60)},
            {"sticky header shown", before, stickyHeader, moved(60)},
            {"empty table rows", ScrollPage::frame(table, 800, 720, header, footer),
             ScrollPage::frame(table, 860, 720, header, footer), moved(60)},
            // The overlap's lower rows still show the frame before.
            {"lower part unpainted", before, ScrollPage::torn(at(860), before, 600), tornMatch},
            {"lower part from a position between", before, ScrollPage::torn(at(860), at(830), 600), tornMatch},
            // The overlap matches; the strip scrolled into view still shows what was there.
            {"new strip unpainted", before, ScrollPage::torn(at(860), before, 660), tornMatch},
        };
        for (const Case& c : cases) {
            const FrameRows a = *FrameRows::fromImage(c.earlier);
            const FrameRows b = *FrameRows::fromImage(c.frame);
            const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(a, b);
            EXPECT_EQ(ScrollMatcher::match(a, b, edges.top, 30), c.expected) << c.name << ", width " << reducedWidth;
        }
    }
    EXPECT_EQ(tornMatch.caseName(), QStringLiteral("torn"));
}

// A page at rest with something turning on it (a spinner, a video): the rest of its rows are
// exactly as they were, so it stays where it is, whatever the thing shows; a frame that moved
// beside the same thing still moves.
TEST(ScrollMatcherTests, aPageAtRestWithSomethingMovingOnItIsUnchanged)
{
    for (int reducedWidth : {480, 960, 1920}) {
        const QImage page = ScrollPage::page(reducedWidth, 3000, 21);
        struct Box {
            int size;
            int top;
        };
        for (const Box box : {Box{64, 300}, Box{64, 640}, Box{48, 20}, Box{80, 560}}) {
            SCOPED_TRACE(std::to_string(reducedWidth) + " wide, box of " + std::to_string(box.size) + " at row "
                         + std::to_string(box.top));
            QImage before = ScrollPage::frame(page, 1000, 680);
            QImage now = before.copy();
            ScrollPage::fill(before, reducedWidth / 3, box.top, box.size, box.size, {230, 60, 40});
            ScrollPage::fill(now, reducedWidth / 3 + box.size / 4, box.top, box.size / 2, box.size, {40, 60, 230});
            const auto a = FrameRows::fromImage(before);
            const auto b = FrameRows::fromImage(now);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(ScrollMatcher::match(*a, *b, 0, 0), unchangedMatch);

            QImage moved90 = ScrollPage::frame(page, 1090, 680);
            ScrollPage::fill(moved90, reducedWidth / 3, box.top, box.size, box.size, {40, 60, 230});
            const auto c = FrameRows::fromImage(moved90);
            ASSERT_TRUE(c);
            const ScrollMatch result = ScrollMatcher::match(*a, *c, 0, 0);
            EXPECT_NE(result, unchangedMatch);
        }
    }
}
