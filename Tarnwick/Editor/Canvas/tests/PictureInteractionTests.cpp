/*
 * Plays presses, drags and releases into PictureInteraction and checks what they do to a real
 * session: its selection, pixel edits, undo steps and tool. The press picks the gesture from the
 * current tool, the selection and what lies under the pointer; drags update it and the release
 * records at most one step. Typing is handed to a TextEditing, replaced here by a fake that notes
 * the calls, and while it is open a press does nothing but end it. The last tests look at the
 * cursors, down to single pixels of the eraser's circle.
 */
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"

#include "Tarnwick/Editor/Canvas/TextEditing.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"
#include "tests/support/GeometryPrinters.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick {

namespace {

using namespace tarnwick::testing;

const QColor blue(0, 0, 255);
const QColor white(255, 255, 255);
// The blue square of the fixture's picture.
const Rect square{100, 100, 50, 50};

// Records what the gestures ask of the typing; opens only what it is asked to.
class FakeTextEditing : public TextEditing {
public:
    struct Begun {
        QUuid id;
        AnnotationDocument before;
    };

    bool isOpen() const override { return open; }
    void begin(const QUuid& id, const AnnotationDocument& before) override
    {
        begun.push_back({id, before});
        // Stays open until finish is called, as real typing would. A test that wants its next
        // press to act on the picture has to set this back to false first.
        open = true;
    }
    void finish() override
    {
        ++finished;
        open = false;
    }

    std::vector<Begun> begun;
    int finished = 0;
    bool open = false;
};

// One pointer position with the modifier keys held at that moment, so a case can press Shift
// halfway through a drag.
struct Step {
    Point point;
    bool shift = false;
    bool option = false;
};

class PictureInteractionTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the interaction exists before the session enters
    // the picture.
    PictureInteractionTest() { s().enterPicture(); }

    EditorSession& s() { return *f.session; }
    QColor at(int x, int y) { return s().picture().pixelColor(x, y); }

    // A press at the first step, drags through the others and a release.
    void gesture(const std::vector<Step>& steps, int clickCount = 1)
    {
        // The click count goes with the press alone; drags are sent with 1. The steps must not be
        // empty, and a single one makes a click.
        const Step& press = steps.front();
        picture.mouseDown({press.point, clickCount, press.shift, press.option});
        for (size_t i = 1; i < steps.size(); ++i)
            picture.mouseDragged({steps[i].point, 1, steps[i].shift, steps[i].option});
        picture.mouseUp();
    }

    // A pixel text "Hi" at the origin, in the document as one step.
    QUuid addText(Point origin)
    {
        // The commit is an undo step of its own, so tests that start with a text count from 1 and
        // not from 0.
        PixelEdit edit = s().newPixelText(origin);
        std::get<PixelText>(edit.kind).string = QStringLiteral("Hi");
        AnnotationDocument document = s().document();
        document.pixelEdits.append(edit);
        s().commit(document, QStringLiteral("Text"));
        return edit.id;
    }

    // The id must belong to an edit in the document, since the result of the lookup is used
    // unchecked.
    Rect boundsOf(const QUuid& id) { return s().document().pixelEdit(id)->bounds().standardized(); }

    SessionFixture f;
    FakeTextEditing text;
    // Declared last because it is built from the session and the fake typing, which must exist
    // before it and outlive it.
    PictureInteraction picture{*f.session, text};
};

struct OutlineCase {
    const char* name;
    std::vector<Step> steps;
    std::optional<Rect> expected;
};

TEST_F(PictureInteractionTest, OutliningSelectsWholePixelsInsideThePicture)
{
    // Corners go to the nearest whole pixel: 60.4 and 40.6 become 60 and 41, which gives 50 by 31
    // from (10, 10). Shift takes the larger side for both. After rounding and cutting to the
    // picture, an area under 2 pixels wide or high is dropped: 11.4 rounds to 11 and leaves a
    // height of 1.
    const std::vector<OutlineCase> cases{
        {"down and right", {{{10, 10}}, {{60.4, 40.6}}}, Rect(10, 10, 50, 31)},
        {"up and left", {{{60, 40}}, {{10.2, 9.6}}}, Rect(10, 10, 50, 30)},
        {"each step from the press", {{{10, 10}}, {{200, 200}}, {{30, 30}}}, Rect(10, 10, 20, 20)},
        {"shift squares", {{{10, 10}}, {{60, 20}, true}}, Rect(10, 10, 50, 50)},
        {"shift squares up and left", {{{60, 60}}, {{50, 10}, true}}, Rect(10, 10, 50, 50)},
        {"cut to the picture", {{{350, 250}}, {{500, 400}}}, Rect(350, 250, 50, 50)},
        {"the smallest area kept", {{{10, 10}}, {{12, 12}}}, Rect(10, 10, 2, 2)},
        {"too narrow", {{{10, 10}}, {{11, 40}}}, std::nullopt},
        {"too low", {{{10, 10}}, {{40, 11.4}}}, std::nullopt},
        {"a click", {{{10, 10}}}, std::nullopt},
        {"wholly outside", {{{-50, -50}}, {{-10, -10}}}, std::nullopt},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier selection, away from the presses, shows that a drag that yields nothing
        // clears the old area and does not bring it back.
        s().selectPicture(Rect(300, 10, 20, 20));
        gesture(c.steps);
        EXPECT_EQ(s().pictureSelectionRect(), c.expected);
        EXPECT_TRUE(picture.isIdle());
        // Selecting is not a change to the document, so it adds no undo step.
        EXPECT_EQ(f.steps(), 0);
    }
}

TEST_F(PictureInteractionTest, AnOutlineWhollyOutsideThePictureIsTheZeroRectangleWhileDragging)
{
    picture.mouseDown({{-50, -50}});
    picture.mouseDragged({{-10, -10}});
    // During the drag an empty outline is a zero rectangle and not a missing selection, so the
    // gesture can still grow into the picture. The press at (-50, -50) then counts as (0, 0).
    EXPECT_EQ(s().pictureSelectionRect(), Rect());
    picture.mouseDragged({{20, 30}});
    EXPECT_EQ(s().pictureSelectionRect(), Rect(0, 0, 20, 30));
}

struct MoveCase {
    const char* name;
    double magnification;
    std::vector<Step> steps;
    // Where the lifted piece lies; nothing when the press only selected.
    std::optional<Point> origin;
    bool copy = false;
};

TEST_F(PictureInteractionTest, DraggingTheSelectionMovesItInWholePixelsAsOneStep)
{
    // The drag has to reach 3 screen points before it moves anything: 5 pixels at half the zoom
    // are 2.5 points and only select. Offsets are rounded as a whole from the press, so -9.5
    // becomes -10 and 2.5 becomes 3, taking (100, 100) to (90, 103). Once moving, small steps
    // count too. Shift drops the smaller offset, and with equal ones the horizontal one.
    const std::vector<MoveCase> cases{
        {"under 3 points only selects", 1, {{{120, 120}}, {{122, 121}}}, std::nullopt},
        {"under 3 points zoomed out only selects", 0.5, {{{120, 120}}, {{125, 120}}}, std::nullopt},
        {"whole pixels", 1, {{{120, 120}}, {{130.4, 120}}}, Point{110, 100}},
        {"halves away from zero", 1, {{{120, 120}}, {{110.5, 122.5}}}, Point{90, 103}},
        {"several steps, one move", 1, {{{120, 120}}, {{125, 120}}, {{131, 125}}, {{140.6, 130}}}, Point{121, 110}},
        {"a small step once moving", 1, {{{120, 120}}, {{130, 120}}, {{131, 120}}}, Point{111, 100}},
        {"shift keeps the larger axis", 1, {{{120, 120}}, {{130, 124}, true}}, Point{110, 100}},
        {"shift on equal offsets keeps the vertical", 1, {{{120, 120}}, {{130, 130}, true}}, Point{100, 110}},
        {"shift vertical", 1, {{{120, 120}}, {{123, 140}, true}}, Point{100, 120}},
        {"alt copies", 1, {{{120, 120}, false, true}, {{130, 120}}}, Point{110, 100}, true},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A session for each case, so that steps and edits from one case do not reach the next.
        SessionFixture fresh;
        EditorSession& session = *fresh.session;
        session.enterPicture();
        session.setMagnification(c.magnification);
        FakeTextEditing typing;
        PictureInteraction interaction(session, typing);
        session.selectPicture(square);

        const Step& press = c.steps.front();
        interaction.mouseDown({press.point, 1, press.shift, press.option});
        for (size_t i = 1; i < c.steps.size(); ++i)
            interaction.mouseDragged({c.steps[i].point, 1, c.steps[i].shift, c.steps[i].option});
        // Nothing is recorded before the release.
        EXPECT_EQ(fresh.steps(), 0);
        interaction.mouseUp();

        // A press that stayed under the limit leaves the document alone and the same area
        // selected, ready for another drag.
        if (!c.origin) {
            EXPECT_EQ(fresh.steps(), 0);
            EXPECT_TRUE(session.document().pixelEdits.isEmpty());
            EXPECT_EQ(session.pictureSelection(), PictureSelection::area(square));
            continue;
        }
        ASSERT_EQ(fresh.steps(), 1);
        EXPECT_EQ(fresh.undoText(), c.copy ? QStringLiteral("Duplicate") : QStringLiteral("Move"));
        ASSERT_EQ(session.document().pixelEdits.size(), 1);
        const PixelEdit lifted = session.document().pixelEdits.first();
        const auto* piece = std::get_if<PixelEdit::Piece>(&lifted.kind);
        ASSERT_TRUE(piece);
        // The piece keeps the place its pixels came from apart from where it lies now, so moving
        // it changes only the origin.
        EXPECT_EQ(piece->source, square);
        EXPECT_EQ(piece->origin, *c.origin);
        // The selection passes from the area to the lifted edit, which lets the next drag move
        // that piece instead of lifting a new one.
        EXPECT_EQ(session.pictureSelection(), PictureSelection::edit(lifted.id));
        // A move leaves a hole of the colour around it; a copy leaves the pixels where they were.
        EXPECT_EQ(piece->cutFill.has_value(), !c.copy);
        // The pixel (101, 101) lies in the old square and outside the moved piece in each of these
        // cases, so it shows the hole or, for a copy, the untouched blue.
        EXPECT_EQ(session.picture().pixelColor(int(square.x) + 1, int(square.y) + 1), c.copy ? blue : white);
        session.undo();
        EXPECT_TRUE(session.document().pixelEdits.isEmpty());
    }
}

TEST_F(PictureInteractionTest, APressOutsideTheSelectionOutlinesAfresh)
{
    s().selectPicture(square);
    picture.mouseDown({{300, 200}});
    // The old selection goes at the press, before any drag.
    EXPECT_EQ(s().pictureSelection(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<PictureInteraction::Outlining>(picture.gesture()));
    picture.mouseDragged({{320, 230}});
    picture.mouseUp();
    EXPECT_EQ(s().pictureSelectionRect(), Rect(300, 200, 20, 30));
}

TEST_F(PictureInteractionTest, AMovedPieceMovesAgainFromWhereItIs)
{
    s().selectPicture(square);
    gesture({{{120, 120}}, {{140, 120}}});
    // The first drag left the piece at (120, 100), so this press hits it there and moves it 30
    // down to (120, 130). The document still holds one edit, with its origin changed, while the
    // undo history gets a second step.
    gesture({{{145, 120}}, {{145, 150}}});
    ASSERT_EQ(s().document().pixelEdits.size(), 1);
    EXPECT_EQ(std::get<PixelEdit::Piece>(s().document().pixelEdits.first().kind).origin, Point(120, 130));
    EXPECT_EQ(f.steps(), 2);
    EXPECT_EQ(at(125, 135), blue);
}

struct EraseCase {
    const char* name;
    std::vector<Step> steps;
    QList<Point> points;
};

TEST_F(PictureInteractionTest, TheEraserPaintsOneStrokeAsOneStep)
{
    // A point is kept when it lies at least a pixel from the last kept one: (50.5, 50.5) is about
    // 0.7 away from (50, 50) and is left out. With Shift the stroke collapses to its first point
    // and the current one, so the points drawn in between are gone.
    const std::vector<EraseCase> cases{
        {"a dab", {{{50, 50}}}, {{50, 50}}},
        {"moves under a pixel ignored", {{{50, 50}}, {{50.5, 50.5}}, {{60, 50}}, {{60.6, 50.6}}, {{70, 55}}},
         {{50, 50}, {60, 50}, {70, 55}}},
        {"shift draws straight from the first point",
         {{{50, 50}}, {{60, 50}}, {{65, 58}}, {{70, 60}, true}},
         {{50, 50}, {70, 60}}},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture fresh;
        EditorSession& session = *fresh.session;
        session.enterPicture();
        session.setPictureTool(PictureTool::eraser);
        FakeTextEditing typing;
        PictureInteraction interaction(session, typing);
        session.selectPicture(square);

        const Step& press = c.steps.front();
        interaction.mouseDown({press.point, 1, press.shift, press.option});
        // The eraser lets go of the selection at the press, even when the press falls inside it.
        EXPECT_EQ(session.pictureSelection(), std::nullopt);
        for (size_t i = 1; i < c.steps.size(); ++i)
            interaction.mouseDragged({c.steps[i].point, 1, c.steps[i].shift, c.steps[i].option});
        interaction.mouseUp();

        ASSERT_EQ(session.document().pixelEdits.size(), 1);
        const auto* brush = std::get_if<PixelEdit::Brush>(&session.document().pixelEdits.first().kind);
        ASSERT_TRUE(brush);
        EXPECT_EQ(brush->points, c.points);
        EXPECT_EQ(fresh.steps(), 1);
        EXPECT_EQ(fresh.undoText(), QStringLiteral("Eraser"));
        session.undo();
        EXPECT_TRUE(session.document().pixelEdits.isEmpty());
    }
}

TEST_F(PictureInteractionTest, AStrokeTakesItsColourAtThePressOverAPictureHeldStill)
{
    s().setPictureTool(PictureTool::eraser);
    s().setEraserSize(2);
    // Copied before the press to compare with the frozen picture, which has to show the state
    // without any of the stroke.
    const QImage before = s().picture();
    picture.mouseDown({{125, 125}});
    ASSERT_TRUE(picture.frozenPicture());
    EXPECT_EQ(*picture.frozenPicture(), before);
    // The stroke paints the square's blue out over the white; the frozen picture stays as it was.
    picture.mouseDragged({{125, 180}});
    EXPECT_NE(s().picture(), before);
    EXPECT_EQ(*picture.frozenPicture(), before);
    picture.mouseUp();
    // The frozen picture exists only during the stroke and is gone after the release.
    EXPECT_FALSE(picture.frozenPicture());
    const auto& brush = std::get<PixelEdit::Brush>(s().document().pixelEdits.first().kind);
    // The press was inside the blue square, and the colour stays that blue although the stroke
    // went on into the white.
    EXPECT_EQ(brush.color, (RGBA{0, 0, 1, 1}));
}

TEST_F(PictureInteractionTest, TheTextToolPlacesANewTextCentredOnTheClick)
{
    s().setPictureTool(PictureTool::text);
    // Taken before the click, because the typing must receive the document without the new, still
    // empty text. It can then compare with that state when it ends.
    const AnnotationDocument before = s().document();
    picture.mouseDown({{200, 150}});
    picture.mouseUp();

    ASSERT_EQ(s().document().pixelEdits.size(), 1);
    const PixelEdit edit = s().document().pixelEdits.first();
    const auto* placed = std::get_if<PixelText>(&edit.kind);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed->string.isEmpty());
    const double height = PixelTextLayout::size(*placed).height;
    // Makes sure the text has a real height; without one, the centring check below would also pass
    // for a text placed with its top at the click.
    EXPECT_GT(height, 4);
    EXPECT_EQ(placed->origin.x, 200);
    EXPECT_EQ(placed->origin.y, std::round(placed->origin.y));
    // The origin is moved up by half the height and rounded to a whole pixel, so the middle can
    // miss the click by up to half a pixel.
    EXPECT_NEAR(placed->origin.y + height / 2, 150, 0.5);
    EXPECT_EQ(s().pictureSelection(), PictureSelection::edit(edit.id));
    ASSERT_EQ(text.begun.size(), 1u);
    EXPECT_EQ(text.begun[0].id, edit.id);
    EXPECT_EQ(text.begun[0].before, before);
    // The typing records the step when it ends.
    EXPECT_EQ(f.steps(), 0);
    EXPECT_TRUE(picture.isIdle());
}

TEST_F(PictureInteractionTest, TheTextToolDoesNothingOutsideThePicture)
{
    s().setPictureTool(PictureTool::text);
    // The last two points lie exactly on the right and bottom edges of the 400 by 300 picture,
    // which count as outside.
    for (Point p : {Point{500, 10}, Point{-1, 10}, Point{400, 10}, Point{10, 300}}) {
        picture.mouseDown({p});
        picture.mouseUp();
    }
    EXPECT_TRUE(s().document().pixelEdits.isEmpty());
    EXPECT_TRUE(text.begun.empty());
}

TEST_F(PictureInteractionTest, TheTextToolOpensATextWithinThreeScreenPointsOfIt)
{
    const QUuid id = addText({50, 50});
    s().setMagnification(0.5);
    s().setPictureTool(PictureTool::text);
    const Rect bounds = boundsOf(id);
    // 3 screen points are 6 pixels at half the zoom.
    picture.mouseDown({{bounds.maxX() + 5.5, bounds.midY()}});
    picture.mouseUp();
    ASSERT_EQ(text.begun.size(), 1u);
    EXPECT_EQ(text.begun[0].id, id);
    EXPECT_EQ(s().document().pixelEdits.size(), 1);
    EXPECT_EQ(s().pictureSelection(), PictureSelection::edit(id));

    // Closed by hand, as otherwise the next press would only end the typing.
    text.open = false;
    // 6.5 pixels are 3.25 screen points here, just out of reach, so the press places a second text
    // instead of opening the first.
    picture.mouseDown({{bounds.maxX() + 6.5, bounds.midY()}});
    ASSERT_EQ(text.begun.size(), 2u);
    EXPECT_NE(text.begun[1].id, id);
    EXPECT_EQ(s().document().pixelEdits.size(), 2);
}

TEST_F(PictureInteractionTest, TheTopmostTextIsOpened)
{
    const QUuid below = addText({50, 50});
    const QUuid above = addText({52, 52});
    EXPECT_NE(below, above);
    // The point lies in both texts, and the one added later is on top. Far from any text there is
    // no answer.
    EXPECT_EQ(picture.textEdit({55, 55}), above);
    EXPECT_EQ(picture.textEdit({300, 250}), std::nullopt);
}

TEST_F(PictureInteractionTest, ASingleClickOnATextSelectsItForDraggingADoubleClickOpensIt)
{
    const QUuid id = addText({50, 50});
    const Point inside = boundsOf(id).center();

    gesture({{inside}});
    EXPECT_EQ(s().pictureSelection(), PictureSelection::edit(id));
    EXPECT_TRUE(text.begun.empty());
    // The one step is the text itself; selecting it adds none.
    EXPECT_EQ(f.steps(), 1);

    // The second click opens the text at the press and leaves no gesture running, so the release
    // that follows has nothing to do.
    picture.mouseDown({inside, 2});
    EXPECT_TRUE(picture.isIdle());
    ASSERT_EQ(text.begun.size(), 1u);
    EXPECT_EQ(text.begun[0].id, id);
    // The text is already in the document, so unlike with a new text the state handed over is the
    // current one.
    EXPECT_EQ(text.begun[0].before, s().document());
    picture.mouseUp();

    text.open = false;
    gesture({{inside}, {{inside.x + 20, inside.y}}});
    EXPECT_EQ(f.steps(), 2);
    EXPECT_EQ(f.undoText(), QStringLiteral("Move"));
    // The drag of 20 to the right moves the text's own origin from 50 to 70; no piece is lifted as
    // it would be for an area.
    EXPECT_EQ(std::get<PixelText>(s().document().pixelEdit(id)->kind).origin, Point(70, 50));
}

TEST_F(PictureInteractionTest, AnyPressWhileTypingOnlyEndsTheTyping)
{
    for (PictureTool tool : {PictureTool::select, PictureTool::eraser, PictureTool::text}) {
        SCOPED_TRACE(int(tool));
        s().setPictureTool(tool);
        // Without typing, a press at (300, 200) would drop this selection or change the picture,
        // depending on the tool. That it survives shows that the press, the drag and the release
        // were all swallowed.
        s().selectPicture(square);
        const AnnotationDocument before = s().document();
        text.open = true;
        // The fake keeps counting through the loop, so the check is on the increase.
        const int finished = text.finished;
        picture.mouseDown({{300, 200}});
        picture.mouseDragged({{350, 250}});
        picture.mouseUp();
        EXPECT_EQ(text.finished, finished + 1);
        EXPECT_FALSE(text.open);
        EXPECT_EQ(s().document(), before);
        EXPECT_EQ(s().pictureSelection(), PictureSelection::area(square));
    }
}

TEST_F(PictureInteractionTest, TheEyedropperPicksAtThePressAndGoesBack)
{
    s().setPictureTool(PictureTool::eyedropper);
    picture.mouseDown({{120, 130}});
    EXPECT_TRUE(picture.isIdle());
    picture.mouseUp();
    EXPECT_EQ(s().fillColor(), (RGBA{0, 0, 1, 1}));
    // Picking is done at the press and hands back to the select tool, so the next press does not
    // pick again.
    EXPECT_EQ(s().pictureTool(), PictureTool::select);
}

TEST_F(PictureInteractionTest, OnlyTheSelectToolTakesHoldOfTheSelectionOrAText)
{
    const QUuid id = addText({250, 200});
    s().selectPicture(square);
    EXPECT_TRUE(picture.isOverSelection({120, 120}));
    // The text counts although the selection is the square, since a press on it would take hold of
    // it.
    EXPECT_TRUE(picture.isOverSelection(boundsOf(id).center()));
    EXPECT_FALSE(picture.isOverSelection({20, 20}));
    // The square runs from 100 to 150 and its far corner is not part of it.
    EXPECT_FALSE(picture.isOverSelection({150, 150}));
    for (PictureTool tool : {PictureTool::eraser, PictureTool::text, PictureTool::eyedropper}) {
        s().setPictureTool(tool);
        EXPECT_FALSE(picture.isOverSelection({120, 120}));
    }
}

TEST_F(PictureInteractionTest, EachToolHasItsCursor)
{
    EXPECT_EQ(picture.cursor().shape(), Qt::CrossCursor);
    s().setPictureTool(PictureTool::text);
    EXPECT_EQ(picture.cursor().shape(), Qt::IBeamCursor);
    s().setPictureTool(PictureTool::eyedropper);
    EXPECT_EQ(picture.cursor().shape(), Qt::CrossCursor);
    s().setPictureTool(PictureTool::eraser);
    s().setEraserSize(20);
    s().setMagnification(2);
    const QCursor eraser = picture.cursor();
    EXPECT_EQ(eraser.shape(), Qt::BitmapCursor);
    // A size of 20 at magnification 2 is a circle of 40 points, plus one point on each side for
    // the ring.
    EXPECT_EQ(eraser.pixmap().deviceIndependentSize(), QSizeF(42, 42));
}

struct CircleCase {
    double diameter;
    double ratio;
    int side;
};

TEST(PictureCursorTest, TheEraserCircleIsSixToTwoHundredFiftyEightPointsWide)
{
    // The diameter is held between 4 and 256, taken up to a whole number and widened by 2: 1 gives
    // 4 + 2 = 6, 4.5 gives 5 + 2 = 7 and 1000 gives 258. The pixel ratio does not change this size
    // in points.
    const std::vector<CircleCase> cases{
        {1, 1, 6}, {4, 1, 6}, {4.5, 1, 7}, {5, 1, 7}, {40, 1, 42}, {256, 1, 258}, {1000, 1, 258}, {40, 2, 42},
        {4, 2, 6},
    };
    for (const CircleCase& c : cases) {
        SCOPED_TRACE(c.diameter);
        SCOPED_TRACE(c.ratio);
        const QCursor cursor = PictureInteraction::circleCursor(c.diameter, c.ratio);
        const QPixmap pixmap = cursor.pixmap();
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(c.side, c.side));
        // The pixmap holds more pixels at a higher ratio, 84 by 84 for 42 points at 2, so the ring
        // stays sharp.
        EXPECT_EQ(pixmap.size(), QSize(int(c.side * c.ratio), int(c.side * c.ratio)));
        // Whole-number division, so an odd side of 7 puts the hot spot at 3.
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.side / 2, c.side / 2));
    }
}

TEST(PictureCursorTest, TheCircleIsARingBlackOnWhite)
{
    // At twice the pixel ratio the 1-point black line shows 2 pixels wide between white ones.
    const QImage sharp = PictureInteraction::circleCursor(40, 2).pixmap().toImage();
    // Rows down the middle column of the 84-pixel image, crossing the ring at its top: white, two
    // black, white, then the clear inside as far as the centre.
    const std::vector<std::pair<int, QColor>> column{
        {0, white}, {1, Qt::black}, {2, Qt::black}, {3, white}, {5, Qt::transparent}, {42, Qt::transparent}};
    for (const auto& [y, color] : column) {
        SCOPED_TRACE(y);
        const QColor pixel = sharp.pixelColor(42, y);
        // A clear pixel has no meaningful colour, so its alpha alone is compared. The others get
        // some room for smoothed edges.
        if (color.alpha() == 0) {
            EXPECT_EQ(pixel.alpha(), 0);
        } else {
            EXPECT_GT(pixel.alpha(), 240);
            EXPECT_NEAR(pixel.lightness(), color.lightness(), 40);
        }
    }
    // Near the corner and outside the ring, where the cursor has to be clear too.
    EXPECT_EQ(sharp.pixelColor(4, 4).alpha(), 0);

    // At 1 the ring is 2 pixels of grey, (nearly) opaque.
    const QImage plain = PictureInteraction::circleCursor(40, 1).pixmap().toImage();
    for (int y : {0, 1}) {
        // Column 21 is the middle of the 42 pixels. Black and white share pixels at this ratio, so
        // the lightness has to fall between the two.
        EXPECT_GT(plain.pixelColor(21, y).alpha(), 240);
        EXPECT_GT(plain.pixelColor(21, y).lightness(), 60);
        EXPECT_LT(plain.pixelColor(21, y).lightness(), 200);
    }
    EXPECT_EQ(plain.pixelColor(21, 3).alpha(), 0);
}

} // namespace
} // namespace tarnwick
