/*
 * Drives the canvas gestures with made-up pointer input and compares the resulting marks,
 * selection, undo steps and pending crop with values worked out by hand. The helpers turn points
 * into PointerInput for CanvasInteraction, which edits the session and hands typing to
 * SessionTextEditing; both work on the one session the fixture owns. A test first places its marks
 * and chooses a tool, then sends press, drags and release in that order. Positions are in picture
 * pixels, while several of the limits tested are in screen points and so shift with zoom or scale.
 */
#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"

#include "Tarnwick/Editor/Canvas/SessionTextEditing.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;

QString name(const char* text)
{
    return QString::fromUtf8(text);
}

// Each coordinate is checked by itself, and a failure prints the whole point. The tolerance takes
// up rounding from the square roots behind snapped directions.
void expectPoint(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << "x of (" << actual.x << ", " << actual.y << ")";
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << "y of (" << actual.x << ", " << actual.y << ")";
}

// Compares the standardized forms, so a test does not depend on how either rectangle happens to be
// written. The tolerance covers rounding in centres and radii.
void expectRect(const Rect& actual, const Rect& expected)
{
    const Rect a = actual.standardized();
    const Rect e = expected.standardized();
    EXPECT_NEAR(a.x, e.x, 1e-6);
    EXPECT_NEAR(a.y, e.y, 1e-6);
    EXPECT_NEAR(a.width, e.width, 1e-6);
    EXPECT_NEAR(a.height, e.height, 1e-6);
}

struct Modifiers {
    bool shift = false;
    bool option = false;
};

// A session on a 400 x 300 picture with its canvas gestures and the typing they open.
class CanvasInteractionTest : public ::testing::Test {
protected:
    EditorSession& session() { return *f.session; }
    const AnnotationDocument& document() { return f.session->document(); }

    void press(Point p, int clicks = 1, Modifiers modifiers = {})
    {
        interaction.mouseDown(PointerInput{p, clicks, modifiers.shift, modifiers.option});
    }
    void dragTo(Point p, Modifiers modifiers = {})
    {
        interaction.mouseDragged(PointerInput{p, 1, modifiers.shift, modifiers.option});
    }
    // Carries just the point and leaves clicks and modifiers at their defaults. Shift or Alt must
    // therefore have had its effect by the last drag, and the release must not undo it.
    void release(Point p) { interaction.mouseUp(PointerInput{p}); }
    // Press at the first point, drag through the others, release at the last.
    void drag(const std::vector<Point>& path, Modifiers modifiers = {})
    {
        // The path needs at least one point, because front() and back() are read without a check.
        // {a, b, c} sends a press at a, drags to b and c, and a release at c.
        press(path.front(), 1, modifiers);
        for (std::size_t i = 1; i < path.size(); ++i)
            dragTo(path[i], modifiers);
        release(path.back());
    }
    void click(Point p, int clicks = 1, Modifiers modifiers = {})
    {
        press(p, clicks, modifiers);
        release(p);
    }

    // Marks put there as one step, which is then forgotten, so that tests count only their own.
    void place(const QList<Annotation>& marks)
    {
        AnnotationDocument placed = document();
        for (const Annotation& each : marks)
            placed.add(each);
        session().setDocument(placed);
    }
    Annotation markAt(qsizetype index) { return document().annotations.at(index); }
    // The size check does not stop the test, and value(0) gives a default mark instead of reading
    // past the end of an empty list. The result is a copy, so a caller that keeps a pointer into
    // its shape must first store the mark in a local.
    Annotation only()
    {
        EXPECT_EQ(document().annotations.size(), 1);
        return document().annotations.value(0);
    }
    // Reads the tool's style, changes it and writes it back, so fields the callback leaves alone
    // keep their values. The callback is a plain function pointer, so a lambda passed here cannot
    // capture.
    void setStyle(EditorTool tool, void (*change)(ToolStyle&))
    {
        ToolStyle style = f.store->style(tool);
        change(style);
        f.store->setStyle(tool, style);
    }

    // The order of these three matters: the typing and the gestures refer to the session inside f,
    // and the gestures to the typing. Members are built from the top down and destroyed in
    // reverse, so nothing here outlives what it refers to.
    SessionFixture f;
    SessionTextEditing text{*f.session};
    CanvasInteraction interaction{*f.session, text};
};

// --- New shapes ---

struct TooSmall {
    EditorTool tool;
    Point end;
};

// A mark needs four pixels. Arrows and lines are judged by their length, the box shapes by each
// side: the rectangle to (150, 53.9) is 100 wide but 3.9 high, so it fails. The ends at 46.1 are
// the same 3.9 pixels on the other side of the press. The strokes fail because their single drag
// stays on the press point.
TEST_F(CanvasInteractionTest, AClickOrATooSmallDragAddsNothingButEmptiesTheSelection)
{
    const Annotation elsewhere = rectangleMark({300, 200, 50, 50});
    place({elsewhere});
    const AnnotationDocument before = document();
    const Point s{50, 50};
    const std::vector<TooSmall> cases{
        {EditorTool::arrow, s},
        {EditorTool::arrow, {53.9, 50}},
        {EditorTool::line, {50, 53.9}},
        {EditorTool::rectangle, s},
        {EditorTool::rectangle, {150, 53.9}},
        {EditorTool::filledRectangle, {53.9, 150}},
        {EditorTool::ellipse, {150, 52}},
        {EditorTool::redact, {46.1, 150}},
        {EditorTool::spotlight, {150, 46.1}},
        {EditorTool::pencil, s},
        {EditorTool::highlighter, s},
    };
    for (const TooSmall& c : cases) {
        SCOPED_TRACE(editorTools::title(c.tool).toStdString() + " to " + std::to_string(c.end.x) + ", " +
                     std::to_string(c.end.y));
        session().setTool(c.tool);
        // Selected anew for each case, since the gesture before has emptied the selection and the
        // check below would otherwise prove nothing.
        session().setSelection({elsewhere.id});
        drag({s, c.end});
        EXPECT_EQ(document(), before);
        EXPECT_TRUE(session().selection().isEmpty());
        EXPECT_EQ(f.steps(), 0);
        EXPECT_TRUE(interaction.isIdle());
    }
}

TEST_F(CanvasInteractionTest, AnArrowShowsOncePastFourPixelsAndGoesAgainBelow)
{
    session().setTool(EditorTool::arrow);
    press({50, 50});
    dragTo({53, 50});
    EXPECT_TRUE(document().annotations.isEmpty());
    dragTo({54, 50});
    ASSERT_EQ(document().annotations.size(), 1);
    EXPECT_EQ(*markAt(0).shape.as<Shape::Arrow>(), (Shape::Arrow{{50, 50}, {54, 50}, std::nullopt}));
    dragTo({52, 51});
    EXPECT_TRUE(document().annotations.isEmpty());
    release({52, 51});
    EXPECT_TRUE(document().annotations.isEmpty());
    EXPECT_EQ(f.steps(), 0);
}

// One drag from a shared start to `end`, with the mark it must leave. The undo name also labels
// the case in a failure message.
struct NewShape {
    EditorTool tool;
    Point end;
    bool shift;
    Shape expected;
    const char* undoName;
};

TEST_F(CanvasInteractionTest, ADragDrawsOneMarkAsOneStepNamedAfterItsTool)
{
    // The drag to (130, 140) is 30 by 40, so 50 long. Turned to 45 degrees at the same length, it
    // covers 50 / sqrt(2), about 35.36, on each axis.
    const double diagonal = 50 / std::sqrt(2.0);
    const Point s{100, 100};
    setStyle(EditorTool::redact, [](ToolStyle& style) { style.redactMode = RedactMode::blackout; });
    // With Shift the longer side of a box decides. The filled rectangle is pulled 20 left and 50
    // up, so it becomes 50 by 50 with its far corner at (50, 50). The ellipse goes 10 left and 30
    // down, giving a side of 30 that starts at x = 70. The line goes 40 left and 3 up, which is
    // nearest to horizontal, so it ends at y = 100 with its length of about 40.11 kept.
    const std::vector<NewShape> cases{
        {EditorTool::arrow, {130, 140}, false, Shape::Arrow{s, {130, 140}, std::nullopt}, "Arrow"},
        // Shift keeps the length and snaps the direction to 45 degrees.
        {EditorTool::arrow, {130, 140}, true, Shape::Arrow{s, {100 + diagonal, 100 + diagonal}, std::nullopt},
         "Arrow"},
        {EditorTool::line, {60, 97}, true, Shape::Line{s, {100 - std::hypot(40.0, 3.0), 100}}, "Line"},
        {EditorTool::rectangle, {140, 120}, false, Shape::Rectangle{{100, 100, 40, 20}, false}, "Rectangle"},
        // Shift gives a square anchored at the press, growing toward the pointer.
        {EditorTool::rectangle, {140, 120}, true, Shape::Rectangle{{100, 100, 40, 40}, false}, "Rectangle"},
        {EditorTool::filledRectangle, {80, 50}, true, Shape::Rectangle{{50, 50, 50, 50}, true}, "Filled Rectangle"},
        {EditorTool::ellipse, {90, 130}, true, Shape::Ellipse{{70, 100, 30, 30}}, "Ellipse"},
        {EditorTool::redact, {160, 110}, true, Shape::Redact{{100, 100, 60, 60}, RedactMode::blackout}, "Hide"},
        {EditorTool::spotlight, {80, 180}, false, Shape::Spotlight{{80, 100, 20, 80}}, "Spotlight"},
    };
    for (const NewShape& c : cases) {
        SCOPED_TRACE(c.undoName + std::string(c.shift ? " with Shift" : ""));
        session().setTool(c.tool);
        const AnnotationDocument before = document();
        // The first drag ends about 1.41 pixels from the press, too near for a mark. The mark thus
        // appears in the middle of the gesture, and must still count as one step.
        drag({s, {s.x + 1, s.y + 1}, c.end}, {c.shift, false});
        ASSERT_EQ(document().annotations.size(), before.annotations.size() + 1);
        const Annotation mark = document().annotations.last();
        // Arrow and line ends may come out of the 45 degree snapping, so they are compared with a
        // tolerance. The other expected shapes have whole-number corners and are compared exactly.
        if (const auto* arrow = mark.shape.as<Shape::Arrow>()) {
            expectPoint(arrow->from, c.expected.as<Shape::Arrow>()->from);
            expectPoint(arrow->to, c.expected.as<Shape::Arrow>()->to);
        } else if (const auto* line = mark.shape.as<Shape::Line>()) {
            expectPoint(line->to, c.expected.as<Shape::Line>()->to);
        } else {
            EXPECT_EQ(mark.shape, c.expected);
        }
        EXPECT_EQ(session().selection(), QSet<QUuid>{mark.id});
        // Each case is undone before the next, so its step is always the only one done.
        EXPECT_EQ(session().undoStack().index(), 1);
        EXPECT_EQ(f.undoText(), name(c.undoName));
        session().undo();
        EXPECT_EQ(document(), before);
    }
}

// The distance is taken from the last point kept, not from the last pointer position. (11, 10) is
// 1 pixel from (10, 10) and is dropped; (11.5, 10) is exactly 1.5 from it and stays, though it is
// only 0.5 past the dropped one. (12.9, 10) is 1.4 from (11.5, 10) and is dropped in turn.
TEST_F(CanvasInteractionTest, APencilKeepsPointsAtLeastOneAndAHalfPixelsApart)
{
    session().setTool(EditorTool::pencil);
    drag({{10, 10}, {11, 10}, {11.5, 10}, {12.9, 10}, {20, 20}});
    const Annotation pencilMark = only();
    const auto* pencil = pencilMark.shape.as<Shape::Pencil>();
    ASSERT_TRUE(pencil);
    EXPECT_EQ(pencil->points, (QList<Point>{{10, 10}, {11.5, 10}, {20, 20}}));
    EXPECT_EQ(f.undoText(), name("Pencil"));
    EXPECT_EQ(f.steps(), 1);
}

// The Shift drag to (60, 20) throws away (30, 15) and (40, 40) and leaves just the first point and
// the pointer. The line runs 50 across and 10 down, so its direction is not snapped to 45 degrees
// as an arrow's would be.
TEST_F(CanvasInteractionTest, ShiftAtTheEndOfAStrokeMakesItStraightFromItsFirstPoint)
{
    session().setTool(EditorTool::highlighter);
    press({10, 10});
    dragTo({30, 15});
    dragTo({40, 40});
    dragTo({60, 20}, {true, false});
    // Letting Shift go continues from where the straight stroke ended.
    dragTo({70, 20});
    release({70, 20});
    const Annotation highlighterMark = only();
    const auto* highlighter = highlighterMark.shape.as<Shape::Highlighter>();
    ASSERT_TRUE(highlighter);
    EXPECT_EQ(highlighter->points, (QList<Point>{{10, 10}, {60, 20}, {70, 20}}));
    EXPECT_EQ(f.undoText(), name("Highlighter"));
}

// --- Moving ---

struct Threshold {
    double scale;
    double magnification;
    // How far the pointer is dragged straight down, in picture pixels.
    double distance;
    bool moves;
};

// Three screen points are 3 * scale / zoom picture pixels: 3 at scale 1 and zoom 1, 0.75 at zoom
// 4, 6 at scale 2, and 12 at scale 2 and zoom 0.5. Each limit is tried just below, where nothing
// moves, and exactly at it, where the move starts.
TEST_F(CanvasInteractionTest, AMoveStartsThreeScreenPointsFromThePressAtAnyZoom)
{
    const std::vector<Threshold> cases{
        {1, 1, 2.9, false}, {1, 1, 3, true}, {1, 4, 0.7, false}, {1, 4, 0.75, true},
        {2, 1, 5.9, false}, {2, 1, 6, true}, {2, 0.5, 11.9, false}, {2, 0.5, 12, true},
    };
    for (const Threshold& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", zoom " + std::to_string(c.magnification) + ", " +
                     std::to_string(c.distance) + " px");
        // The scale is given when the session fixture is made, so each case builds its own
        // session, typing and gestures instead of using the members.
        SessionFixture fixture(squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue), c.scale);
        SessionTextEditing typing(*fixture.session);
        CanvasInteraction gestures(*fixture.session, typing);
        EditorSession& s = *fixture.session;
        s.setTool(EditorTool::select);
        s.setMagnification(c.magnification);
        const Annotation box = rectangleMark({100, 100, 60, 40}, true);
        AnnotationDocument placed = s.document();
        placed.add(box);
        s.setDocument(placed);

        gestures.mouseDown({{130, 120}});
        gestures.mouseDragged({{130, 120 + c.distance}});
        gestures.mouseUp({{130, 120 + c.distance}});
        const Rect moved = s.document().annotations[0].shape.as<Shape::Rectangle>()->rect;
        // Once the move starts, the mark catches up with the pointer: a drag of 3 pixels puts it
        // at y = 103, with nothing taken off for the threshold.
        expectRect(moved, c.moves ? Rect(100, 100 + c.distance, 60, 40) : Rect(100, 100, 60, 40));
        EXPECT_EQ(fixture.steps(), c.moves ? 1 : 0);
        if (c.moves) {
            EXPECT_EQ(fixture.undoText(), name("Move"));
        }
    }
}

// The press lands on a mark that is already selected, so the selection of two stays as it is. The
// whole path from (30, 30) to (50, 45) adds up to 20 right and 15 down, which takes the rectangle
// to (30, 25) and the counter to (220, 215). The third mark is not selected and stays put.
TEST_F(CanvasInteractionTest, PressingOneOfSeveralSelectedMarksDragsThemAllAsOneStep)
{
    session().setTool(EditorTool::select);
    const Annotation a = rectangleMark({10, 10, 40, 40}, true);
    const Annotation b = counterMark({200, 200}, 1);
    const Annotation c = rectangleMark({300, 10, 40, 40}, true);
    place({a, b, c});
    session().setSelection({a.id, b.id});
    drag({{30, 30}, {40, 30}, {50, 45}});
    EXPECT_EQ(session().selection(), (QSet<QUuid>{a.id, b.id}));
    EXPECT_EQ(markAt(0).shape, Shape(Shape::Rectangle{{30, 25, 40, 40}, true}));
    EXPECT_EQ(markAt(1).shape, Shape(Shape::Counter{{220, 215}, 1}));
    EXPECT_EQ(markAt(2), c);
    EXPECT_EQ(f.steps(), 1);
    EXPECT_EQ(f.undoText(), name("Move"));
}

// The axis is chosen from each step between two pointer positions, not from the press. The first
// step is 10 by 4, so the box goes 10 right. The second is 3 by 5, so it goes 5 down. The third is
// 4 by 4 and goes 4 down, to y = 109. The smaller part of each step is dropped and not made up
// later.
TEST_F(CanvasInteractionTest, ShiftMovesAlongTheDominantAxisOfEachStep)
{
    session().setTool(EditorTool::select);
    const Annotation box = rectangleMark({100, 100, 40, 40}, true);
    place({box});
    press({120, 120}, 1, {true, false});
    dragTo({130, 124}, {true, false});
    EXPECT_EQ(only().shape, Shape(Shape::Rectangle{{110, 100, 40, 40}, true}));
    dragTo({133, 129}, {true, false});
    EXPECT_EQ(only().shape, Shape(Shape::Rectangle{{110, 105, 40, 40}, true}));
    // A tie keeps the vertical.
    dragTo({137, 133}, {true, false});
    EXPECT_EQ(only().shape, Shape(Shape::Rectangle{{110, 109, 40, 40}, true}));
    release({137, 133});
    EXPECT_EQ(f.steps(), 1);
}

// The counter moves by (20, 10) in both passes. With Alt the tip takes the same offset, from (300,
// 250) to (320, 260); without it the tip stays, so the pointer is stretched between the two.
TEST_F(CanvasInteractionTest, AltMovesALabelsPointerAlongAndWithoutItTheTipStays)
{
    session().setTool(EditorTool::select);
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "with Alt" : "without Alt");
        Annotation counter = counterMark({100, 100}, 1);
        counter.pointer = Pointer{{300, 250}, PointerKind::arrow};
        // Each pass starts from a document holding just this counter, so the move made in the pass
        // before does not carry over.
        session().setDocument(AnnotationDocument(document().imageSize, std::nullopt, {counter}));
        drag({{100, 100}, {120, 110}}, {false, option});
        EXPECT_EQ(only().shape, Shape(Shape::Counter{{120, 110}, 1}));
        ASSERT_TRUE(only().pointer);
        EXPECT_EQ(only().pointer->tip, (option ? Point{320, 260} : Point{300, 250}));
    }
}

// The Shift press does its work at once and starts no gesture, which is why the interaction is
// idle before the release. The drag that follows, 30 pixels each way, would otherwise move what is
// still selected. Changing the selection makes no undo step.
TEST_F(CanvasInteractionTest, ShiftClickTogglesAMarkOutOfTheSelectionAndMovesNothing)
{
    session().setTool(EditorTool::select);
    const Annotation a = rectangleMark({10, 10, 40, 40}, true);
    const Annotation b = rectangleMark({100, 10, 40, 40}, true);
    place({a, b});
    session().setSelection({a.id, b.id});
    press({30, 30}, 1, {true, false});
    EXPECT_TRUE(interaction.isIdle());
    dragTo({60, 60}, {true, false});
    release({60, 60});
    EXPECT_EQ(session().selection(), QSet<QUuid>{b.id});
    EXPECT_EQ(markAt(0), a);
    // Shift-click adds it back; on empty canvas it still empties the selection.
    click({30, 30}, 1, {true, false});
    EXPECT_EQ(session().selection(), (QSet<QUuid>{a.id, b.id}));
    click({300, 250}, 1, {true, false});
    EXPECT_TRUE(session().selection().isEmpty());
    EXPECT_EQ(f.steps(), 0);
}

// The new colour is on the selected mark but has no step yet. The gesture must settle it first:
// the stack then holds the style change below the move, and one undo takes back the move while the
// box stays blue. In the other order, or as a single step, that undo could not leave the colour in
// place.
TEST_F(CanvasInteractionTest, AStyleStillBeingTriedSettlesAsItsOwnStepBeforeTheGesture)
{
    session().setTool(EditorTool::select);
    const Annotation box = rectangleMark({100, 100, 40, 40}, true);
    place({box});
    session().setSelection({box.id});
    ToolStyle style = session().style();
    style.color = rgba::blue;
    session().setStyle(style);
    ASSERT_TRUE(session().hasPendingStyleChange());
    drag({{120, 120}, {140, 130}});
    EXPECT_FALSE(session().hasPendingStyleChange());
    EXPECT_EQ(f.steps(), 2);
    EXPECT_EQ(f.undoText(), name("Move"));
    session().undo();
    EXPECT_EQ(f.undoText(), name("Change Style"));
    EXPECT_EQ(only().shape, box.shape);
    EXPECT_EQ(only().color, rgba::blue);
}

// --- Handles and the grab rule ---

TEST_F(CanvasInteractionTest, AHandleOfTheSelectedMarkWinsOverAMarkOnTopOfIt)
{
    session().setTool(EditorTool::select);
    session().setMagnification(2);
    // The outline reaches from (100, 100) to (200, 180), so its bottom right corner lies exactly
    // under the centre of the counter and both compete for the same press.
    const Annotation selected = rectangleMark({100, 100, 100, 80});
    const Annotation onTop = counterMark({200, 180}, 1);
    place({selected, onTop});
    session().setSelection({selected.id});
    // 9 screen points are 4.5 pixels at 200 %: beyond them the press takes the counter.
    click({204, 184});
    EXPECT_EQ(session().selection(), QSet<QUuid>{onTop.id});
    session().setSelection({selected.id});
    // Now 3 pixels off on each axis, about 4.24 from the corner and within reach, so the handle
    // wins although the counter is on top.
    press({203, 183});
    EXPECT_TRUE(interaction.isResizing());
    dragTo({250, 200});
    release({250, 200});
    // The corner goes to the pointer itself: (250, 200) makes the box 150 by 100. The 3 pixels
    // between the press and the corner are not carried along.
    EXPECT_EQ(markAt(0).shape, Shape(Shape::Rectangle{{100, 100, 150, 100}, false}));
    EXPECT_EQ(markAt(1), onTop);
    EXPECT_EQ(f.undoText(), name("Resize"));
    EXPECT_EQ(f.steps(), 1);
}

// Order decides, not distance. (103, 100) is 3 pixels from topLeft and 2 from top, and (106, 100)
// is 6 and 1 away, yet topLeft wins both. (113, 96) is about 13.6 from topLeft, which is out of
// reach, and about 8.94 from top, which just fits. With nothing selected there is no handle to
// hit.
TEST_F(CanvasInteractionTest, OfTwoHandlesInReachTheEarlierInTheMarksOrderWins)
{
    session().setTool(EditorTool::select);
    const Annotation small = rectangleMark({100, 100, 10, 10});
    place({small});
    session().setSelection({small.id});
    // topLeft (100, 100) and top (105, 100) are both within 9 pixels.
    EXPECT_EQ(interaction.selectedHandle({103, 100}), (CanvasInteraction::HandleHit{small.id, Handle::topLeft}));
    EXPECT_EQ(interaction.selectedHandle({106, 100}), (CanvasInteraction::HandleHit{small.id, Handle::topLeft}));
    EXPECT_EQ(interaction.selectedHandle({113, 96}), (CanvasInteraction::HandleHit{small.id, Handle::top}));
    session().setSelection({});
    EXPECT_FALSE(interaction.selectedHandle({100, 100}));
}

// The label has no pointer yet, and pulling its first handle makes one with its tip at the
// release. The tail comes from the style of the text tool, to which the mark belongs, although the
// select tool is the active one.
TEST_F(CanvasInteractionTest, PullingTheEndHandleOfALabelGivesItAPointerInItsToolsStyle)
{
    setStyle(EditorTool::text, [](ToolStyle& style) { style.pointerStyle = PointerKind::tail; });
    session().setTool(EditorTool::select);
    const Annotation label = mark(Shape::Text{{100, 100}, name("Label"), 20, TextStyle::plain});
    place({label});
    session().setSelection({label.id});
    const auto handle = interaction.selectedHandle(Handles::handles(label).first().point);
    ASSERT_TRUE(handle);
    press(Handles::handles(label).first().point);
    ASSERT_TRUE(interaction.isResizing());
    dragTo({300, 250});
    release({300, 250});
    ASSERT_TRUE(only().pointer);
    EXPECT_EQ(*only().pointer, (Pointer{{300, 250}, PointerKind::tail}));
    EXPECT_EQ(f.undoText(), name("Resize"));
}

// What a press and drag on a mark leads to: a new mark over it, a move of the mark itself, or no
// more than an emptied selection.
enum class Outcome { drawsNew, grabs, onlyDeselects };

struct Grab {
    EditorTool tool;
    Annotation mark;
    Point press;
    Outcome outcome;
};

TEST_F(CanvasInteractionTest, AreaMarksLetOtherDrawingToolsDrawOverThemWhileOtherMarksAreGrabbed)
{
    // Filled rectangles, redactions and spotlights let the arrow and ellipse tools draw over them,
    // so a hidden or lit area can still be annotated. The tool a mark belongs to grabs it instead,
    // as the filled rectangle case shows, and so does the select tool. Outlined shapes are hit on
    // their line: (100, 150) lies on the left edge of both the rectangle and the ellipse, while
    // (150, 150) is 50 pixels away from it.
    const std::vector<Grab> cases{
        {EditorTool::arrow, rectangleMark({100, 100, 100, 100}, true), {150, 150}, Outcome::drawsNew},
        {EditorTool::arrow, mark(Shape::Redact{{100, 100, 100, 100}}), {150, 150}, Outcome::drawsNew},
        {EditorTool::ellipse, mark(Shape::Spotlight{{100, 100, 100, 100}}), {150, 150}, Outcome::drawsNew},
        {EditorTool::filledRectangle, rectangleMark({100, 100, 100, 100}, true), {150, 150}, Outcome::grabs},
        {EditorTool::select, mark(Shape::Redact{{100, 100, 100, 100}}), {150, 150}, Outcome::grabs},
        {EditorTool::arrow, mark(Shape::Ellipse{{100, 100, 100, 100}}), {100, 150}, Outcome::grabs},
        {EditorTool::arrow, rectangleMark({100, 100, 100, 100}), {100, 150}, Outcome::grabs},
        // Inside an outline, away from it, is no hit.
        {EditorTool::arrow, rectangleMark({100, 100, 100, 100}), {150, 150}, Outcome::drawsNew},
        {EditorTool::select, mark(Shape::Ellipse{{100, 100, 100, 100}}), {150, 150}, Outcome::onlyDeselects},
    };
    for (const Grab& c : cases) {
        SCOPED_TRACE(editorTools::title(c.tool).toStdString() + " on a " + QString(c.mark.shape.caseName()).toStdString());
        session().setTool(c.tool);
        session().setDocument(AnnotationDocument(document().imageSize, std::nullopt, {c.mark}));
        session().setSelection({});
        const int steps = f.steps();
        // A drag of 30 by 20 is about 36 pixels long, enough both to start a move and to draw a
        // mark, so the outcome depends on the tool and the mark alone.
        drag({c.press, {c.press.x + 30, c.press.y + 20}});
        switch (c.outcome) {
        case Outcome::drawsNew:
            ASSERT_EQ(document().annotations.size(), 2);
            EXPECT_EQ(markAt(0), c.mark);
            EXPECT_EQ(editorTools::owning(markAt(1)), c.tool);
            break;
        case Outcome::grabs:
            ASSERT_EQ(document().annotations.size(), 1);
            EXPECT_EQ(markAt(0), AnnotationGeometry::translated(c.mark, 30, 20));
            EXPECT_EQ(f.undoText(), name("Move"));
            break;
        case Outcome::onlyDeselects:
            EXPECT_EQ(document().annotations, QList<Annotation>{c.mark});
            EXPECT_TRUE(session().selection().isEmpty());
            break;
        }
        // Counted from just before the drag, since the cases share one session.
        EXPECT_EQ(f.steps(), steps + (c.outcome == Outcome::onlyDeselects ? 0 : 1));
    }
}

// --- Text and counters ---

TEST_F(CanvasInteractionTest, ADoubleClickOpensATextMarkWithAnyToolAndASingleClickWithTheTextTool)
{
    // This label is the sole mark, and the final comparison with it also shows that the clicks
    // with the counter tool landed on the label and added no counter.
    const Annotation label = mark(Shape::Text{{100, 100}, name("Label"), 20, TextStyle::plain});
    place({label});
    const Point on{110, 110};
    for (const EditorTool tool : {EditorTool::arrow, EditorTool::select, EditorTool::counter}) {
        session().setTool(tool);
        click(on);
        EXPECT_FALSE(text.isOpen()) << "a single click";
        click(on, 2);
        EXPECT_EQ(session().editingTextID(), label.id);
        EXPECT_EQ(session().selection(), QSet<QUuid>{label.id});
        // Typing has to be closed before the next tool is tried, or the check after its single
        // click would find it still open.
        text.finish();
    }
    session().setTool(EditorTool::text);
    // With the text tool the press leaves no gesture running, and the release must not close the
    // typing again.
    press(on);
    EXPECT_TRUE(interaction.isIdle());
    release(on);
    EXPECT_EQ(session().editingTextID(), label.id);
    EXPECT_EQ(document().annotations, QList<Annotation>{label});
}

// The second press of a double click acts at once and leaves the interaction idle, so the drag to
// (150, 150) has nothing to move. The rectangle is placed first, which puts the counter at index
// 1.
TEST_F(CanvasInteractionTest, ADoubleClickOnACounterSelectsItAndOpensTheStylePopover)
{
    int popovers = 0;
    session().showStylePopover = [&popovers] { ++popovers; };
    session().setTool(EditorTool::arrow);
    const Annotation counter = counterMark({100, 100}, 3);
    place({rectangleMark({10, 10, 20, 20}), counter});
    click({101, 101});
    EXPECT_EQ(popovers, 0);
    // Cleared so that the selection checked below can come only from the double press, not from
    // the click before it.
    session().setSelection({});
    press({101, 101}, 2);
    EXPECT_TRUE(interaction.isIdle());
    EXPECT_EQ(popovers, 1);
    EXPECT_EQ(session().selection(), QSet<QUuid>{counter.id});
    dragTo({150, 150});
    release({150, 150});
    EXPECT_EQ(markAt(1), counter);
    EXPECT_EQ(f.steps(), 0);
}

// The first drag is long enough to draw an arrow, but its press is spent on closing the typing, so
// the label stays the only mark and the changed text becomes one step. The second time the press
// takes the label's handle: typing closes and the same gesture goes on as a resize. The text was
// not changed then, so the resize is the only step added.
TEST_F(CanvasInteractionTest, WhileTypingAPressOnlyEndsTheTypingUnlessItTakesAHandle)
{
    session().setTool(EditorTool::arrow);
    const Annotation label = mark(Shape::Text{{100, 100}, name("Label"), 20, TextStyle::plain});
    place({label});
    click({110, 110}, 2);
    ASSERT_TRUE(text.isOpen());
    text.setString(name("Changed"));
    drag({{300, 250}, {350, 280}});
    EXPECT_FALSE(text.isOpen());
    ASSERT_EQ(document().annotations.size(), 1);
    EXPECT_EQ(f.undoText(), name("Text"));
    EXPECT_EQ(f.steps(), 1);

    click({110, 110}, 2);
    ASSERT_TRUE(text.isOpen());
    // Read after the text has changed, so that the point belongs to the label as it now stands.
    const Point end = Handles::handles(only()).first().point;
    press(end);
    EXPECT_FALSE(text.isOpen());
    EXPECT_TRUE(interaction.isResizing());
    dragTo({300, 250});
    release({300, 250});
    ASSERT_TRUE(only().pointer);
    EXPECT_EQ(f.undoText(), name("Resize"));
    EXPECT_EQ(f.steps(), 2);
}

// The numbers already on the canvas, the start number set in the session, and the number the next
// counter must get.
struct Numbering {
    QList<qint64> present;
    qint64 counterStart;
    qint64 expected;
};

// The number is the greater of the start number and the highest one present plus one. 3, 7 and 2
// with start 1 give 8, so gaps are not filled and the order of the marks does not matter. A lone 2
// with start 5 gives 5, a lone 9 gives 10, and an empty canvas gives the start number.
TEST_F(CanvasInteractionTest, ANewCounterIsNumberedAboveTheHighestButNeverBelowTheStartNumber)
{
    session().setTool(EditorTool::counter);
    const std::vector<Numbering> cases{
        {{}, 1, 1}, {{3, 7, 2}, 1, 8}, {{2}, 5, 5}, {{9}, 5, 10}, {{}, 4, 4},
    };
    for (const Numbering& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.present) + " from " + std::to_string(c.counterStart));
        AnnotationDocument start(document().imageSize);
        // The present counters stand at x = 20, 60 and 100 on y = 20, far from the click at (200,
        // 200), which must add a counter and not hit one.
        for (qsizetype i = 0; i < c.present.size(); ++i)
            start.add(counterMark({20.0 + 40 * i, 20}, c.present[i]));
        session().setDocument(start);
        session().setCounterStart(c.counterStart);
        const int steps = f.steps();
        click({200, 200});
        ASSERT_EQ(document().annotations.size(), start.annotations.size() + 1);
        const Annotation counter = document().annotations.last();
        EXPECT_EQ(counter.shape, Shape(Shape::Counter{{200, 200}, c.expected}));
        EXPECT_FALSE(counter.pointer);
        EXPECT_EQ(session().selection(), QSet<QUuid>{counter.id});
        EXPECT_EQ(f.steps(), steps + 1);
        EXPECT_EQ(f.undoText(), name("Counter"));
    }
}

struct PointerReach {
    double magnification;
    Point end;
    bool shift;
    // Empty where the release is too near the press for a pointer.
    std::optional<Point> tip;
};

// Ten screen points are 10 pixels at zoom 1 and 5 at zoom 2. The limit itself is not enough here:
// exactly 10 gives no pointer, 10.1 does. With Shift the pull of 40 by 30, 50 long, turns to 45
// degrees and covers about 35.36 on each axis.
TEST_F(CanvasInteractionTest, ACounterDraggedBeyondTenScreenPointsPointsAtTheRelease)
{
    setStyle(EditorTool::counter, [](ToolStyle& style) { style.pointerStyle = PointerKind::line; });
    session().setTool(EditorTool::counter);
    const double diagonal = 50 / std::sqrt(2.0);
    const std::vector<PointerReach> cases{
        {1, {110, 100}, false, std::nullopt},
        {1, {110.1, 100}, false, Point{110.1, 100}},
        {2, {105, 100}, false, std::nullopt},
        {2, {100, 105.1}, false, Point{100, 105.1}},
        {1, {140, 130}, true, Point{100 + diagonal, 100 + diagonal}},
    };
    for (const PointerReach& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.magnification) + " to " + std::to_string(c.end.x) + ", " +
                     std::to_string(c.end.y));
        // An empty document for each case keeps the expected number at 1 and leaves a single mark
        // to look at.
        session().setDocument(AnnotationDocument(document().imageSize));
        session().setMagnification(c.magnification);
        // The way through (200, 200) takes the pointer far out first, so a release near the press
        // must also drop it again.
        drag({{100, 100}, {200, 200}, c.end}, {c.shift, false});
        const Annotation counter = only();
        EXPECT_EQ(counter.shape, Shape(Shape::Counter{{100, 100}, 1}));
        // Stops the test when one side has a tip and the other has none, before either is read.
        ASSERT_EQ(counter.pointer.has_value(), c.tip.has_value());
        if (c.tip) {
            expectPoint(counter.pointer->tip, *c.tip);
            EXPECT_EQ(counter.pointer->kind, PointerKind::line);
        }
        EXPECT_EQ(f.undoText(), name("Counter"));
    }
}

// The label's origin lies 0.7 of the font size above the press; at a size of 20, a press at y =
// 200 would give y = 186. The empty label is already in the document while it is typed, but not
// yet a step. Text made of blanks and line breaks counts as empty, so finishing removes the label
// and leaves no trace in the history.
TEST_F(CanvasInteractionTest, ATextClickAddsAnEmptyLabelAboveThePressThatLeavesNoStepWhenLeftEmpty)
{
    setStyle(EditorTool::text, [](ToolStyle& style) { style.textStyle = TextStyle::pill; });
    session().setTool(EditorTool::text);
    click({100, 200});
    const double size = session().fontSize();
    const Annotation label = only();
    EXPECT_EQ(label.shape, Shape(Shape::Text{{100, 200 - 0.7 * size}, QString(), size, TextStyle::pill}));
    EXPECT_FALSE(label.pointer);
    EXPECT_EQ(session().editingTextID(), label.id);
    EXPECT_EQ(session().selection(), QSet<QUuid>{label.id});
    EXPECT_EQ(f.steps(), 0);

    text.setString(name(" \n "));
    text.finish();
    EXPECT_TRUE(document().annotations.isEmpty());
    EXPECT_TRUE(session().selection().isEmpty());
    EXPECT_FALSE(session().editingTextID());
    EXPECT_EQ(f.steps(), 0);
}

// Each change of the text shows in the document at once, yet the step count stays at zero until
// the typing is finished. Adding the label and typing into it then form one step, so a single undo
// removes the label and does not stop at an empty one.
TEST_F(CanvasInteractionTest, ATypedLabelIsOneTextStepThatUndoTakesAway)
{
    session().setTool(EditorTool::text);
    const AnnotationDocument before = document();
    click({100, 200});
    text.setString(name("H"));
    text.setString(name("Hi"));
    EXPECT_EQ(only().shape.as<Shape::Text>()->string, name("Hi"));
    EXPECT_EQ(f.steps(), 0);
    text.finish();
    EXPECT_EQ(f.steps(), 1);
    EXPECT_EQ(f.undoText(), name("Text"));
    session().undo();
    EXPECT_EQ(document(), before);
}

// (105, 205) is about 7.07 pixels from the press, within ten, so there is no label yet. (150, 150)
// is about 70.7 away and brings the label with its pointer. Back at (106, 206), about 8.49 away,
// the pointer goes but the label stays, unlike an arrow dragged back to its start. The release
// opens the typing, and all of it ends up as one step.
TEST_F(CanvasInteractionTest, ATextDragKeepsItsLabelOnceFarAndDropsThePointerWhenBackNear)
{
    setStyle(EditorTool::text, [](ToolStyle& style) { style.pointerStyle = PointerKind::tail; });
    session().setTool(EditorTool::text);
    const Point s{100, 200};
    press(s);
    dragTo({105, 205});
    EXPECT_TRUE(document().annotations.isEmpty());
    dragTo({150, 150});
    ASSERT_EQ(document().annotations.size(), 1);
    EXPECT_EQ(only().pointer, (Pointer{{150, 150}, PointerKind::tail}));
    EXPECT_EQ(session().selection(), QSet<QUuid>{only().id});
    dragTo({106, 206});
    release({106, 206});
    const Annotation label = only();
    EXPECT_FALSE(label.pointer);
    EXPECT_EQ(label.shape.as<Shape::Text>()->origin, (Point{100, 200 - 0.7 * session().fontSize()}));
    EXPECT_EQ(session().editingTextID(), label.id);
    text.setString(name("Kept"));
    text.finish();
    EXPECT_EQ(f.steps(), 1);
}

// A label that was there before the typing is part of the history, so removing it has to be a
// step. The label that was new and left empty, by contrast, adds none.
TEST_F(CanvasInteractionTest, BlanksOnlyRemoveAnExistingLabelInOneStepThatUndoRestores)
{
    const Annotation label = mark(Shape::Text{{100, 100}, name("Old"), 20, TextStyle::plain});
    place({label});
    const AnnotationDocument before = document();
    session().setTool(EditorTool::text);
    click({110, 110});
    ASSERT_TRUE(text.isOpen());
    text.setString(name("  "));
    text.finish();
    EXPECT_TRUE(document().annotations.isEmpty());
    EXPECT_TRUE(session().selection().isEmpty());
    EXPECT_EQ(f.steps(), 1);
    EXPECT_EQ(f.undoText(), name("Text"));
    session().undo();
    EXPECT_EQ(document(), before);
}

// begin() looks at the kind of mark behind the id. For a counter, an arrow or an id that no mark
// has, it leaves typing closed and sets no edited mark.
TEST_F(CanvasInteractionTest, TypingOpensOnlyTextMarks)
{
    const Annotation counter = counterMark({100, 100}, 1);
    const Annotation arrow = mark(Shape::Arrow{{10, 10}, {60, 60}, std::nullopt});
    place({counter, arrow});
    for (const Annotation& each : {counter, arrow}) {
        text.begin(each.id, document());
        EXPECT_FALSE(text.isOpen());
        EXPECT_FALSE(session().editingTextID());
    }
    text.begin(QUuid::createUuid(), document());
    EXPECT_FALSE(text.isOpen());
}

// --- Magnifiers ---

TEST_F(CanvasInteractionTest, AMagnifierClickPutsTheLensBesideItsSource)
{
    // At scale 1 the source radius is 28 and the lens, with radius 72.8, is centred at (150 +
    // 100.8, 120 + 39.2) = (250.8, 159.2). At scale 2 the offsets and radii double. The zoom of 3
    // has no part in the sizes.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        SessionFixture fixture(squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue), scale);
        SessionTextEditing typing(*fixture.session);
        CanvasInteraction gestures(*fixture.session, typing);
        fixture.session->setTool(EditorTool::magnifier);
        fixture.session->setMagnification(3);
        gestures.mouseDown({{150, 120}});
        // About 2.24 pixels from the press, which still counts as a click, so the lens takes its
        // standard place and the source stays centred on the press.
        gestures.mouseDragged({{152, 121}});
        gestures.mouseUp({{152, 121}});

        ASSERT_EQ(fixture.session->document().annotations.size(), 1);
        const Annotation magnifier = fixture.session->document().annotations[0];
        const auto* shape = magnifier.shape.as<Shape::Magnifier>();
        ASSERT_TRUE(shape);
        const double r = 28 * scale;
        expectRect(shape->source, Rect::circleAround({150, 120}, r));
        // The lens is not held inside the picture: at scale 2 its right edge is at 351.6 + 145.6 =
        // 497.2, past the width of 400.
        expectRect(shape->lens, Rect::circleAround({150 + 3.6 * r, 120 + 1.4 * r}, 72.8 * scale));
        EXPECT_EQ(fixture.session->selection(), QSet<QUuid>{magnifier.id});
        EXPECT_EQ(fixture.steps(), 1);
        EXPECT_EQ(fixture.undoText(), name("Magnifier"));
    }
}

// In the first drag the lens is centred on the pointer and the source stays at the press. The
// second goes just as far and then returns to 9.9 pixels from the press: the place it was pulled
// to is forgotten, and the lens goes to the spot a click gives it, (200.8, 139.2).
TEST_F(CanvasInteractionTest, DraggingAMagnifierPullsTheLensToThePointerAndNearTheSourceCountsAsAClick)
{
    session().setTool(EditorTool::magnifier);
    drag({{100, 100}, {250, 200}});
    const Annotation pulledMark = only();
    const auto* pulled = pulledMark.shape.as<Shape::Magnifier>();
    ASSERT_TRUE(pulled);
    expectRect(pulled->source, Rect::circleAround({100, 100}, 28));
    expectRect(pulled->lens, Rect::circleAround({250, 200}, 72.8));

    session().setDocument(AnnotationDocument(document().imageSize));
    drag({{100, 100}, {250, 200}, {109.9, 100}});
    const Annotation backMark = only();
    const auto* back = backMark.shape.as<Shape::Magnifier>();
    ASSERT_TRUE(back);
    expectRect(back->lens, Rect::circleAround({100 + 3.6 * 28, 100 + 1.4 * 28}, 72.8));
}

// (220, 170) is about 28.3 pixels from the lens centre, inside its radius of 50, so the drag by
// (10, 10) moves the lens alone. The press at (60, 60) is on the source and moves both circles by
// (10, 20), which keeps the distance between them.
TEST_F(CanvasInteractionTest, APressInsideALensMovesOnlyTheLensAndElsewhereTheWholeMagnifier)
{
    session().setTool(EditorTool::select);
    const Annotation magnifier = mark(Shape::Magnifier{Rect::circleAround({60, 60}, 20), Rect::circleAround({200, 150}, 50)});
    place({magnifier});
    drag({{220, 170}, {230, 180}});
    const Annotation lensMoved = only();
    EXPECT_EQ(lensMoved.shape,
              Shape(Shape::Magnifier{Rect::circleAround({60, 60}, 20), Rect::circleAround({210, 160}, 50)}));
    EXPECT_EQ(f.undoText(), name("Move"));
    EXPECT_EQ(f.steps(), 1);

    drag({{60, 60}, {70, 80}});
    EXPECT_EQ(only().shape,
              Shape(Shape::Magnifier{Rect::circleAround({70, 80}, 20), Rect::circleAround({220, 180}, 50)}));
    EXPECT_EQ(f.steps(), 2);

    // A press on the lens without movement leaves no step.
    click({220, 180});
    EXPECT_EQ(f.steps(), 2);
}

// --- Crop ---

TEST_F(CanvasInteractionTest, CropDragsEditThePendingCropWithoutTouchingTheDocument)
{
    // Choosing the crop tool brings up a pending crop that covers the whole picture, so its grips
    // start on the picture's corners.
    session().setTool(EditorTool::crop);
    const AnnotationDocument before = document();
    ASSERT_EQ(session().pendingCrop(), Rect(0, 0, 400, 300));
    // (2, 2) is about 2.83 pixels from the top left corner and takes its grip. The corner goes to
    // the pointer at (50, 40) and the opposite one stays, leaving 350 by 260. The next drag does
    // the same from the bottom right, down to 250 by 160.
    drag({{2, 2}, {50, 40}});
    ASSERT_TRUE(session().pendingCrop());
    expectRect(*session().pendingCrop(), Rect(50, 40, 350, 260));
    drag({{399, 299}, {300, 200}});
    expectRect(*session().pendingCrop(), Rect(50, 40, 250, 160));
    // Inside, away from the grips, the press moves the crop.
    drag({{200, 150}, {210, 160}});
    expectRect(*session().pendingCrop(), Rect(60, 50, 250, 160));
    // The crop is kept in the session apart from the document, so reshaping it changes no mark and
    // adds no undo step.
    EXPECT_EQ(document(), before);
    EXPECT_EQ(f.steps(), 0);
}

} // namespace
} // namespace tarnwick
