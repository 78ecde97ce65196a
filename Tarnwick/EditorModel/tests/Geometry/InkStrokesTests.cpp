/*
 * Checks the hand-drawn look: the sampling of a line, the ink built along the samples, and the
 * roughened outlines of closed shapes. All the randomness comes from a SeededRandom started from a
 * mark's id, so the same mark gives the same ink again. That makes the number and order of draws
 * part of the behaviour, and several tests compare random.state() to catch a draw too many or too
 * few. InkStrokes handles open strokes, HandDrawn closed polygons, and PencilPaths turns samples
 * into closed ink shapes.
 */
#include "Tarnwick/EditorModel/Geometry/HandDrawn.h"
#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/OutlinePaths.h"
#include "Tarnwick/EditorModel/Geometry/PencilPaths.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

// Serves both as a mark's id and as a direct seed for SeededRandom. The pinned coordinates below
// hold for this value only.
const QUuid seed = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// Drops the normals, so that positions can be compared on their own.
std::vector<Point> pointsOf(const std::vector<PencilPaths::Sample>& samples)
{
    std::vector<Point> points;
    for (const auto& s : samples)
        points.push_back(s.point);
    return points;
}

// The number of closed polygons (subpaths) of a path.
int subpaths(const VectorPath& path)
{
    // Each closed polygon begins with one move, so counting the moves counts the pieces.
    return int(std::count(path.verbs().begin(), path.verbs().end(), VectorPath::Verb::move));
}

} // namespace

TEST(InkStrokes, SamplesEveryThreePixelsAndKeepsAFarEnd)
{
    struct Case {
        std::vector<Point> line;
        std::vector<Point> samples;
    };
    // After the sample at 9, the end at 10 is far enough away to be kept, while the end at 9.3 is
    // dropped. At the corner, 1 of the next 3 pixels is used up before the turn, so the sample
    // falls at (4, 2).
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, {{0, 0}, {3, 0}, {6, 0}, {9, 0}, {10, 0}}},
        {{{0, 0}, {9.3, 0}}, {{0, 0}, {3, 0}, {6, 0}, {9, 0}}},
        // The distance walked carries over the corner.
        {{{0, 0}, {4, 0}, {4, 5}}, {{0, 0}, {3, 0}, {4, 2}, {4, 5}}},
        // Segments of 0.01 or less are dropped with their length.
        {{{0, 0}, {0.005, 0}, {3.005, 0}}, {{0.005, 0}, {3.005, 0}}},
        {{{5, 5}, {5, 5}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pointsOf(InkStrokes::samples(c.line)), c.samples);
    // The normal is the direction turned a quarter, (x, y) to (-y, x): straight down (0, 1) gives
    // (-1, 0).
    const auto normals = InkStrokes::samples({{0, 0}, {0, 10}});
    for (const auto& s : normals)
        EXPECT_EQ(s.normal, Point(-1, 0));
}

TEST(InkStrokes, ALineWithoutLengthDrawsThreeValuesAndHasNoInk)
{
    SeededRandom random(seed);
    // A second generator with the same seed is advanced by hand. The empty stroke must still use
    // up its three values, or later strokes from the same generator would change.
    SeededRandom expected(seed);
    expected.next();
    expected.next();
    expected.next();
    EXPECT_TRUE(InkStrokes::hand({{5, 5}, {5, 5}}, 2, random).empty());
    EXPECT_EQ(random.state(), expected.state());
    const Annotation dot{seed, Shape::Line{{5, 5}, {5, 5}}, rgba::red, 2, LineStyle::pencil};
    EXPECT_FALSE(InkStrokes::make(dot));
    EXPECT_FALSE(InkStrokes::path(dot));
}

TEST(InkStrokes, AStrokeNeedsFourSamplesAndDrawsNothingBelow)
{
    SeededRandom random(seed);
    const std::uint64_t before = random.state();
    // 6 pixels give samples at 0, 3 and 6, one too few. Unlike the stroke without length above,
    // this refusal comes before the first draw and leaves the state alone.
    EXPECT_FALSE(PencilPaths::ink(InkStrokes::samples({{0, 0}, {6, 0}}), 2, 0.4, random));
    EXPECT_EQ(random.state(), before);
    const auto ink = PencilPaths::ink(InkStrokes::samples({{0, 0}, {9, 0}}), 2, 0.4, random);
    ASSERT_TRUE(ink);
    EXPECT_EQ(subpaths(*ink), 1);
    // Four edge points per side and seven points round each end.
    EXPECT_EQ(ink->points().size(), 4u + 7 + 4 + 7);
}

TEST(InkStrokes, LineInkIsBitExactForItsSeed)
{
    // Pinned against an independent implementation of the same rules.
    const Annotation line{seed, Shape::Line{{10, 20}, {210, 95}}, rgba::red, 4, LineStyle::pencil};
    // The comparison is exact to the last bit, so reordering draws or rearranging the arithmetic
    // fails here even if the picture looks the same.
    const auto ink = InkStrokes::make(line);
    ASSERT_TRUE(ink);
    EXPECT_EQ(subpaths(*ink), 2);
    EXPECT_EQ(ink->points().size(), 89u + 73);
    EXPECT_EQ(ink->points()[0], Point(0x1.219c455eadc2ep+3, 0x1.6884f8d718518p+4));
    EXPECT_EQ(ink->points()[45], Point(0x1.c16f56a656dcap+6, 0x1.b5052b6ac703ap+5));
    EXPECT_EQ(ink->points().back(), Point(0x1.eeae4e22a8788p+6, 0x1.d51dd35e9fb8ep+5));
    EXPECT_EQ(*InkStrokes::make(line), *ink);
}

TEST(InkStrokes, DifferentIdsGiveDifferentInkAndTheSameIdTheSame)
{
    const Annotation a{seed, Shape::Pencil{{{0, 0}, {40, 30}, {80, -10}, {120, 20}}}, rgba::red, 3, LineStyle::pencil};
    Annotation b = a;
    // Only the last digits differ, which must be enough to change the ink.
    b.id = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC96500"));
    ASSERT_TRUE(InkStrokes::make(a));
    EXPECT_EQ(*InkStrokes::make(a), *InkStrokes::make(a));
    EXPECT_NE(*InkStrokes::make(a), *InkStrokes::make(b));
    Annotation solid = a;
    solid.lineStyle = LineStyle::solid;
    // path() honours the line style: nothing for a solid mark, the same ink as make() for the
    // pencil style.
    EXPECT_FALSE(InkStrokes::path(solid));
    EXPECT_EQ(*InkStrokes::path(a), *InkStrokes::make(a));
}

TEST(InkStrokes, OnlyLinesArrowsAndStrokesHaveInk)
{
    // The ring of a hand-drawn ellipse sits in the path cache under the mark's key; it is no ink.
    const Annotation ellipse{seed, Shape::Ellipse{{0, 0, 80, 40}}, rgba::red, 2, LineStyle::pencil};
    // The outline has to be asked for first, so that the cache already holds an entry when path()
    // looks for ink.
    ASSERT_TRUE(OutlinePaths::shape(ellipse));
    EXPECT_FALSE(InkStrokes::path(ellipse));
    EXPECT_FALSE(InkStrokes::make(ellipse));
    const Annotation counter{seed, Shape::Counter{{5, 5}, 1}, rgba::red, 2, LineStyle::pencil};
    EXPECT_FALSE(InkStrokes::path(counter));
}

TEST(InkStrokes, ArrowBarbsAreBetweenPointEightFiveAndOnePointZeroFiveHeadLengths)
{
    for (int i = 0; i < 20; ++i) {
        // A new seed on each pass tests the range itself and not one pinned result.
        SeededRandom random(QUuid::createUuid());
        const auto ink = InkStrokes::arrow({0, 0}, {200, 0}, std::nullopt, 2, random);
        ASSERT_TRUE(ink);
        ASSERT_EQ(subpaths(*ink), 2 + 2); // the shaft (67 samples) in two chunks, then the barbs
        // The barbs reach back from the tip (200, 0) along the head's sides.
        double farthest = 0;
        const auto pieces = ink->flattenedPieces();
        for (std::size_t piece = pieces.size() - 2; piece < pieces.size(); ++piece) {
            for (const Point& p : pieces[piece])
                farthest = std::max(farthest, std::hypot(p.x - 200, p.y));
        }
        const double head = ShapePaths::arrowHeadLength(2);
        // The maximum runs over both barbs, so the lower limit speaks for the longer one, while
        // the upper limit binds both.
        EXPECT_GT(farthest, 0.85 * head);
        EXPECT_LT(farthest, 1.05 * head + 2); // plus the ink's half width and its round end
    }
    SeededRandom random(seed);
    EXPECT_FALSE(InkStrokes::arrow({0, 0}, {0, 0}, std::nullopt, 2, random));
}

TEST(InkStrokes, InkWidthUsesItsFloorsAndSixDraws)
{
    struct Case {
        double width;
        double slow;
        double fast;
    };
    // At width 10 the periods are 25 and 2.5 times the width. At width 2 that would give 50 and 5,
    // so the floors of 120 and 14 apply.
    for (const Case c : {Case{2, 120, 14}, Case{10, 250, 25}}) {
        SeededRandom random(seed);
        SeededRandom replay(seed);
        const PencilPaths::InkWidth ink(c.width, 1, random);
        // The replay must draw in the same order as the constructor: slow period, fast period,
        // then four phases. The other two periods are fixed fractions and draw nothing.
        const double p0 = c.slow * replay.in(0.8, 1.2);
        const double p2 = c.fast * replay.in(0.8, 1.2);
        EXPECT_EQ(ink.periods, (std::array{p0, 0.37 * p0, p2, 0.61 * p2}));
        // Braced initialisers are evaluated from left to right, so the four angles are drawn in a
        // defined order.
        EXPECT_EQ(ink.phases, (std::array{replay.angle(), replay.angle(), replay.angle(), replay.angle()}));
        EXPECT_EQ(random.state(), replay.state());
    }
}

TEST(HandDrawn, TooSmallPolygonsStayAsTheyAre)
{
    VectorPath square;
    square.addPolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    SeededRandom random(seed);
    // A polygon left unchanged must not use up random values either.
    EXPECT_EQ(HandDrawn::shape(square, random), square);
    EXPECT_EQ(random.state(), SeededRandom(seed).state());
    EXPECT_FALSE(HandDrawn::edge({{0, 0}, {5, 0}}, random));
}

TEST(HandDrawn, RoughensEveryPieceAndOnlyForThePencilStyle)
{
    VectorPath plate;
    plate.addRoundedRect({0, 0, 120, 40}, 8);
    plate.addPolygon({{200, 0}, {260, 0}, {230, 50}});
    // The mark supplies the id and line style only; its 1 by 1 box has no bearing on the plate
    // that is roughened.
    Annotation mark{seed, Shape::Rectangle{{0, 0, 1, 1}, true}, rgba::red, 2};
    EXPECT_EQ(HandDrawn::shape(plate, mark), plate);
    mark.lineStyle = LineStyle::pencil;
    const VectorPath rough = HandDrawn::shape(plate, mark);
    EXPECT_EQ(subpaths(rough), 2);
    EXPECT_EQ(rough, HandDrawn::shape(plate, mark));
    // The wobble stays within its amplitude of the edge (at most 1.5 + 0.4 × 1.6 here).
    const Rect box = rough.boundingBox();
    // The limit works out at 1.5 + 0.64 = 2.14, so 2.2 leaves a little room. The plate's two
    // pieces together span 0..260 by 0..50.
    EXPECT_NEAR(box.x, 0, 2.2);
    EXPECT_NEAR(box.y, 0, 2.2);
    EXPECT_NEAR(box.x + box.width, 260, 2.2);
    EXPECT_NEAR(box.y + box.height, 50, 2.2);
    EXPECT_NE(rough.boundingBox(), plate.boundingBox());
}
