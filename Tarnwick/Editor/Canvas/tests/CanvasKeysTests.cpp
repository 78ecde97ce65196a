/*
 * Tests how CanvasKeys turns key presses and edit commands into changes of an EditorSession, in
 * annotation mode and in picture mode. The Keys fixture wires one session to both canvas
 * interactions and the key handler, so a test can mix mouse drags with keys and then read the
 * result from the session, its style store or its undo history. Keys go through keyPress, whose
 * answer tells whether the key was consumed, while cut, duplicate and paste go straight to
 * perform. Most tests are tables whose rows each run on a new fixture. Undo step counts matter as
 * much as the final state, because a stray step would make Undo land in the wrong place.
 */
#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"
#include "Tarnwick/Editor/Canvas/CanvasKeys.h"
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"
#include "Tarnwick/Editor/Canvas/PixelTextSession.h"
#include "Tarnwick/Editor/Canvas/SessionTextEditing.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;

// The evdev keycode of the A key, which types "ф" under a Russian layout.
constexpr quint32 keycodeA = 38;
// The size the arrow has before a bracket key is pressed. The bracket rows expect one level above
// or below it, so they still hold if the initial size changes.
const SizeLevel initialArrow = ToolStyle::initial(EditorTool::arrow).size;

// Everything a key press can reach, built around one session. The scale is the number of picture
// pixels per point. The picture is 400 by 300, white, with a blue square covering 100 to 149 on
// both axes, which the picture mode tests select, move and erase.
struct Keys {
    explicit Keys(double scale = 1)
        : f(squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue), scale)
        , text(*f.session)
        , pixelText(*f.session)
        , marks(*f.session, text)
        , picture(*f.session, pixelText)
        , keys(*f.session, marks, picture)
    {
        // Rows without a setup step rely on starting from the select tool, and several check that
        // a refused key left it in place.
        f.session->setTool(EditorTool::select);
    }

    // Sends one key press and returns whether it was consumed. The typed text and the keycode are
    // passed separately from the key because a tool letter may have to be recognised from the
    // physical key when the layout types another alphabet.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& typed = {},
               quint32 keycode = 0)
    {
        // The keycode fills the native scan code argument; the native virtual key and native
        // modifiers stay 0.
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, 0, typed);
        return keys.keyPress(event);
    }

    // One selected rectangle, committed.
    QUuid addSelectedRectangle()
    {
        // The commit records one undo step, so a test that then makes one edit expects a count of
        // 2. The returned id lets a test address the mark later.
        const Annotation rectangle = rectangleMark({40, 40, 60, 30});
        AnnotationDocument document = f.session->document();
        document.annotations.append(rectangle);
        f.session->commit(document, QStringLiteral("Rectangle"));
        f.session->setSelection({rectangle.id});
        return rectangle.id;
    }

    // Members are initialised in declaration order and destroyed in reverse. The fixture must stay
    // first, since the others are built from its session, and the key handler last, since it is
    // given both interactions.
    SessionFixture f;
    SessionTextEditing text;
    PixelTextSession pixelText;
    CanvasInteraction marks;
    PictureInteraction picture;
    CanvasKeys keys;
};

TEST(CanvasKeysTest, OneKeyToolsPaletteAndSizeKeysInAnnotationMode)
{
    struct Case {
        const char* what;
        // May be left empty when the row needs no setup. The check has no such guard in the loop,
        // so each row must supply one.
        std::function<void(Keys&)> before;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString typed;
        quint32 keycode;
        bool consumed;
        std::function<void(Keys&)> check;
    };
    // The tool is captured by value because the returned lambda runs long after this call has
    // ended.
    const auto toolIs = [](EditorTool tool) {
        return [tool](Keys& k) { EXPECT_EQ(k.f.session->tool(), tool); };
    };
    // Gives the palette and bracket rows a tool with a style. It also gives the Shift+V row a tool
    // to switch away from, as the session already starts on select.
    const auto useArrow = [](Keys& k) { k.f.session->setTool(EditorTool::arrow); };
    // A refused key must both answer false and change nothing: the refused digits expect the arrow
    // to be still red, its starting colour. In the Russian row neither the key 0x0444 nor the text
    // is a Latin letter, so only the keycode can lead to the arrow.
    const Case cases[] = {
        {"a picks the arrow", {}, Qt::Key_A, {}, "a", 0, true, toolIs(EditorTool::arrow)},
        {"Shift+V is v", useArrow, Qt::Key_V, Qt::ShiftModifier, "V", 0, true, toolIs(EditorTool::select)},
        {"k picks the crop", {}, Qt::Key_K, {}, "k", 0, true, toolIs(EditorTool::crop)},
        {"Ctrl+A is no tool key", {}, Qt::Key_A, Qt::ControlModifier, "\x01", 0, false, toolIs(EditorTool::select)},
        {"Alt+A is no tool key", {}, Qt::Key_A, Qt::AltModifier, "a", 0, false, toolIs(EditorTool::select)},
        {"Meta+R is no tool key", {}, Qt::Key_R, Qt::MetaModifier, "r", 0, false, toolIs(EditorTool::select)},
        {"the A key under a Russian layout", {}, 0x0444, {}, QStringLiteral("ф"), keycodeA, true,
         toolIs(EditorTool::arrow)},
        {"no tool change in the middle of a drag",
         [](Keys& k) {
             // The drag is left open with no mouseUp, so the key arrives in the middle of it. A
             // tool key is then not consumed, unlike Delete and the arrow keys, which are
             // swallowed during a drag.
             k.f.session->setTool(EditorTool::rectangle);
             k.marks.mouseDown({{10, 10}});
             k.marks.mouseDragged({{80, 60}});
         },
         Qt::Key_A, {}, "a", 0, false, toolIs(EditorTool::rectangle)},
        {"3 makes the arrow yellow", useArrow, Qt::Key_3, {}, "3", 0, true,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).color, rgba::yellow); }},
        {"8 makes it white", useArrow, Qt::Key_8, {}, "8", 0, true,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).color, rgba::white); }},
        {"9 is no palette key", useArrow, Qt::Key_9, {}, "9", 0, false,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).color, rgba::red); }},
        {"0 is no palette key", useArrow, Qt::Key_0, {}, "0", 0, false,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).color, rgba::red); }},
        {"Shift+1 types ! and is no palette key", useArrow, Qt::Key_Exclam, Qt::ShiftModifier, "!", 0, false,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).color, rgba::red); }},
        {"] makes the arrow larger", useArrow, Qt::Key_BracketRight, {}, "]", 0, true,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).size, sizeLevels::larger(initialArrow)); }},
        {"[ makes it smaller", useArrow, Qt::Key_BracketLeft, {}, "[", 0, true,
         [](Keys& k) { EXPECT_EQ(k.f.store->style(EditorTool::arrow).size, sizeLevels::smaller(initialArrow)); }},
        {"digits do nothing with nothing to style", {}, Qt::Key_2, {}, "2", 0, false, toolIs(EditorTool::select)},
        {"brackets do nothing with nothing to style", {}, Qt::Key_BracketRight, {}, "]", 0, false,
         toolIs(EditorTool::select)},
        {"a digit recolours the selected mark",
         [](Keys& k) { k.addSelectedRectangle(); }, Qt::Key_5, {}, "5", 0, true,
         [](Keys& k) {
             // The document and the history are read only after settling. The two steps are the
             // added rectangle and its new colour.
             k.f.settle();
             EXPECT_EQ(k.f.session->document().annotations.at(0).color, rgba::blue);
             EXPECT_EQ(k.f.steps(), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys k;
        // Calling an empty std::function would throw.
        if (c.before)
            c.before(k);
        EXPECT_EQ(k.press(c.key, c.modifiers, c.typed, c.keycode), c.consumed);
        c.check(k);
    }
}

TEST(CanvasKeysTest, ArrowsNudgeTheSelectionOneStepPerPressInPoints)
{
    // Offsets are in picture pixels, with y growing downwards. At two pixels per point, a plain
    // press moves 1 point, which is 2 pixels, and Shift makes it 10 points, which is 20. Ctrl and
    // Alt do not alter the step.
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        double dx, dy;
    };
    const Case cases[] = {
        {"Right", Qt::Key_Right, {}, 2, 0},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, -20, 0},
        {"Ctrl+Down still nudges", Qt::Key_Down, Qt::ControlModifier, 0, 2},
        {"Alt+Shift+Up", Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier, 0, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two pixels per point: the steps are points.
        Keys k(2);
        k.addSelectedRectangle();
        ASSERT_TRUE(k.press(c.key, c.modifiers));
        // For Shift+Left the rectangle goes from x 40 to 20, while its y and size stay as they
        // were.
        const Rect moved = k.f.session->document().annotations.at(0).shape.as<Shape::Rectangle>()->rect;
        EXPECT_EQ(moved, (Rect{40 + c.dx, 40 + c.dy, 60, 30}));
        EXPECT_EQ(k.f.steps(), 2);
        EXPECT_EQ(k.f.undoText(), QStringLiteral("Move"));
    }
    // With no selection the key is still swallowed, but it must not record an empty step.
    Keys k;
    EXPECT_TRUE(k.press(Qt::Key_Right)) << "consumed with nothing selected";
    EXPECT_EQ(k.f.steps(), 0);
}

TEST(CanvasKeysTest, ANudgedLabelKeepsItsPointerTip)
{
    // At scale 1 a point is a pixel, so Shift+Right moves the centre from x 100 to 110. The tip
    // stays at 200, 150, so the label moves while it goes on pointing at the same spot.
    Keys k;
    Annotation label = mark(Shape::Counter{{100, 100}, 1});
    label.pointer = Pointer{{200, 150}};
    AnnotationDocument document = k.f.session->document();
    document.annotations.append(label);
    k.f.session->commit(document, QStringLiteral("Counter"));
    k.f.session->setSelection({label.id});
    ASSERT_TRUE(k.press(Qt::Key_Right, Qt::ShiftModifier));
    const Annotation moved = k.f.session->document().annotations.at(0);
    EXPECT_EQ(moved.shape.as<Shape::Counter>()->center, (Point{110, 100}));
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(moved.pointer);
    EXPECT_EQ(moved.pointer->tip, (Point{200, 150}));
}

TEST(CanvasKeysTest, ReturnEscapeAndDeleteInAnnotationMode)
{
    {
        Keys k;
        k.f.session->setTool(EditorTool::arrow);
        EXPECT_TRUE(k.press(Qt::Key_Return)) << "swallowed, no beep";
        EXPECT_EQ(k.f.session->tool(), EditorTool::arrow);
        k.f.session->setTool(EditorTool::crop);
        // A pending crop is held apart from the document; it becomes the document's crop when
        // Return leaves the tool.
        k.f.session->setPendingCrop(Rect{10, 10, 100, 100});
        // Key_Enter is the keypad's key, distinct from Key_Return, and it arrives with the keypad
        // modifier. Both must work alike.
        EXPECT_TRUE(k.press(Qt::Key_Enter, Qt::KeypadModifier));
        EXPECT_EQ(k.f.session->tool(), EditorTool::select);
        EXPECT_EQ(k.f.session->document().crop, (Rect{10, 10, 100, 100})) << "leaving the crop tool applies it";
    }
    {
        // Escape ends on the select tool just as Return does, but the pending crop must be dropped
        // instead of applied, so it cannot merely switch tools.
        Keys k;
        k.f.session->setTool(EditorTool::crop);
        k.f.session->setPendingCrop(Rect{10, 10, 100, 100});
        EXPECT_TRUE(k.press(Qt::Key_Escape));
        EXPECT_EQ(k.f.session->tool(), EditorTool::select);
        EXPECT_EQ(k.f.session->document().crop, std::nullopt);
    }
    {
        Keys k;
        int asked = 0;
        // Counts how often Escape finds nothing to cancel. The first press only clears the
        // selection and must not call this; the second has nothing left and must.
        k.f.session->escapeWithNothingToCancel = [&] { ++asked; };
        k.addSelectedRectangle();
        EXPECT_TRUE(k.press(Qt::Key_Escape));
        EXPECT_TRUE(k.f.session->selection().isEmpty());
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(k.press(Qt::Key_Escape));
        EXPECT_EQ(asked, 1) << "nothing left to cancel: the window decides";
    }
    for (const int key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        Keys k;
        k.addSelectedRectangle();
        EXPECT_TRUE(k.press(key));
        EXPECT_TRUE(k.f.session->document().annotations.isEmpty());
        EXPECT_EQ(k.f.undoText(), QStringLiteral("Delete"));
    }
}

// An edit in the middle of a drag would record a step overlapping the drag's, and the second
// Undo would land on a state the user never had: the keys wait until the drag ends.
TEST(CanvasKeysTest, EditKeysDoNothingDuringADrag)
{
    struct Case {
        const char* what;
        std::function<void(Keys&)> press;
    };
    // The keys are consumed although they change nothing, so they do not travel on to other
    // handlers. The commands run through perform, whose effect is judged by the document alone.
    const Case cases[] = {
        {"Delete", [](Keys& k) { EXPECT_TRUE(k.press(Qt::Key_Delete)); }},
        {"Right", [](Keys& k) { EXPECT_TRUE(k.press(Qt::Key_Right)); }},
        {"Shift+Down", [](Keys& k) { EXPECT_TRUE(k.press(Qt::Key_Down, Qt::ShiftModifier)); }},
        {"Ctrl+X", [](Keys& k) { k.keys.perform(EditCommand::cut); }},
        {"Ctrl+D", [](Keys& k) { k.keys.perform(EditCommand::duplicate); }},
        {"Ctrl+V", [](Keys& k) { k.keys.perform(EditCommand::paste); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys k;
        const AnnotationDocument empty = k.f.session->document();
        const QUuid id = k.addSelectedRectangle();
        // Fills the clipboard, so that the paste row has something it could insert; otherwise it
        // would pass for the wrong reason.
        k.f.session->copySelection();
        const AnnotationDocument drawn = k.f.session->document();
        // The expected end state: the pointer goes from x 55 to 85, so the mark moves 30 to the
        // right.
        AnnotationDocument moved = drawn;
        moved.translate({id}, 30, 0, true);

        // On the outline between two handles: inside, an unfilled rectangle is not hit.
        k.marks.mouseDown({{55, 40}});
        // One move before the key puts the drag under way, and one after it shows that the key did
        // not end the drag.
        k.marks.mouseDragged({{75, 40}});
        c.press(k);
        k.marks.mouseDragged({{85, 40}});
        k.marks.mouseUp({{85, 40}});
        EXPECT_EQ(k.f.session->document(), moved) << "the drag alone";
        // The first Undo takes back the drag and the second the rectangle. A step recorded by the
        // key would shift this and leave one of the two comparisons unequal.
        k.f.session->undo();
        EXPECT_EQ(k.f.session->document(), drawn);
        k.f.session->undo();
        EXPECT_EQ(k.f.session->document(), empty);
    }
}

// Likewise while picture mode moves the selected pixels.
TEST(CanvasKeysTest, PictureEditKeysDoNothingDuringADrag)
{
    // Answers the document as it was before the drag.
    const auto dragSelection = [](Keys& k, const std::function<void(Keys&)>& press) {
        // The selection matches the blue square and the press at 120, 120 falls inside it, so the
        // drag moves those pixels, by 20 before the key and 30 in total.
        k.f.session->enterPicture();
        k.f.session->selectPicture(Rect{100, 100, 50, 50});
        const AnnotationDocument before = k.f.session->document();
        k.picture.mouseDown({{120, 120}});
        k.picture.mouseDragged({{140, 120}});
        press(k);
        k.picture.mouseDragged({{150, 120}});
        k.picture.mouseUp({{150, 120}});
        return before;
    };
    // A drag with no key in the middle gives the reference picture for the rows below.
    Keys plain;
    dragSelection(plain, [](Keys&) {});
    // The edits' ids differ from session to session; the pixels do not.
    const QImage dragged = plain.f.session->picture();
    // The square now starts at x 130, so 110, 110 must have lost its blue. If nothing had moved,
    // the comparisons below would prove nothing, hence the assertion.
    ASSERT_NE(dragged.pixelColor(110, 110), QColor(Qt::blue)) << "the blue square has moved off";

    struct Case {
        const char* what;
        std::function<void(Keys&)> press;
    };
    const Case cases[] = {
        {"Delete", [](Keys& k) { EXPECT_TRUE(k.press(Qt::Key_Delete)); }},
        {"Up", [](Keys& k) { EXPECT_TRUE(k.press(Qt::Key_Up)); }},
        {"Ctrl+X", [](Keys& k) { k.keys.perform(EditCommand::cut); }},
        {"Ctrl+D", [](Keys& k) { k.keys.perform(EditCommand::duplicate); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys k;
        const AnnotationDocument before = dragSelection(k, c.press);
        EXPECT_EQ(k.f.session->picture(), dragged) << "the drag alone";
        // One Undo must bring back the document and leave the history empty, which also shows that
        // entering picture mode and selecting an area record no step.
        k.f.session->undo();
        EXPECT_EQ(k.f.session->document(), before);
        EXPECT_FALSE(k.f.session->undoStack().canUndo()) << "one step, the drag's";
    }
}

TEST(CanvasKeysTest, PictureModeHasItsOwnKeys)
{
    struct Case {
        const char* what;
        std::function<void(Keys&)> before;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString typed;
        bool consumed;
        std::function<void(Keys&)> check;
    };
    const auto toolIs = [](PictureTool tool) {
        return [tool](Keys& k) { EXPECT_EQ(k.f.session->pictureTool(), tool); };
    };
    const auto select = [](Keys& k) { k.f.session->selectPicture(Rect{100, 100, 50, 50}); };
    // The row for m starts from the eraser because picture mode opens on the area tool, where the
    // check would pass without the key doing anything.
    const auto eraser = [](Keys& k) { k.f.session->setPictureTool(PictureTool::eraser); };
    const auto eraserSize = [](double points) {
        return [points](Keys& k) { EXPECT_EQ(k.f.session->eraserSize(), points); };
    };
    // Picture mode reads letters differently: a picks the arrow among the marks but is refused
    // here. At scale 1 the move rows shift the selection by 10 pixels with Shift and by 1 without.
    const Case cases[] = {
        {"e picks the eraser", {}, Qt::Key_E, {}, "e", true, toolIs(PictureTool::eraser)},
        {"i picks the eyedropper", {}, Qt::Key_I, {}, "i", true, toolIs(PictureTool::eyedropper)},
        {"t picks the text", {}, Qt::Key_T, {}, "t", true, toolIs(PictureTool::text)},
        {"m picks the area", eraser, Qt::Key_M, {}, "m", true, toolIs(PictureTool::select)},
        {"a is no picture tool", {}, Qt::Key_A, {}, "a", false,
         [](Keys& k) { EXPECT_EQ(k.f.session->tool(), EditorTool::select); }},
        {"Ctrl+E is no tool key", {}, Qt::Key_E, Qt::ControlModifier, "\x05", false, toolIs(PictureTool::select)},
        {"] widens the eraser by 2", eraser, Qt::Key_BracketRight, {}, "]", true, eraserSize(22)},
        {"[ narrows it by 2", eraser, Qt::Key_BracketLeft, {}, "[", true, eraserSize(18)},
        {"brackets only with the eraser", {}, Qt::Key_BracketRight, {}, "]", false, eraserSize(20)},
        {"the eraser stays within 2 ... 200",
         [](Keys& k) {
             k.f.session->setPictureTool(PictureTool::eraser);
             // One step of 2 would give 201, so the result shows the upper limit holding at 200.
             // The key still counts as consumed.
             k.f.session->setEraserSize(199);
         },
         Qt::Key_BracketRight, {}, "]", true, eraserSize(200)},
        {"Escape drops the selection", select, Qt::Key_Escape, {}, {}, true,
         [](Keys& k) { EXPECT_EQ(k.f.session->pictureSelection(), std::nullopt); }},
        {"Return finishes picture mode", {}, Qt::Key_Return, {}, {}, true,
         [](Keys& k) { EXPECT_EQ(k.f.session->mode(), EditorMode::marks); }},
        {"Delete erases the selection", select, Qt::Key_Delete, {}, {}, true,
         [](Keys& k) { EXPECT_EQ(k.f.undoText(), QStringLiteral("Erase")); }},
        {"Shift+Right moves the selected pixels 10 points", select, Qt::Key_Right, Qt::ShiftModifier, {}, true,
         [](Keys& k) { EXPECT_EQ(k.f.session->pictureSelectionRect(), (Rect{110, 100, 50, 50})); }},
        {"Up moves them 1 point", select, Qt::Key_Up, {}, {}, true,
         [](Keys& k) { EXPECT_EQ(k.f.session->pictureSelectionRect(), (Rect{100, 99, 50, 50})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys k;
        // The size expectations of 22, 18 and 20 all rest on this start value, set in the store
        // before picture mode is entered.
        k.f.store->setEraserSize(20);
        k.f.session->enterPicture();
        if (c.before)
            c.before(k);
        EXPECT_EQ(k.press(c.key, c.modifiers, c.typed), c.consumed);
        c.check(k);
    }
}

TEST(CanvasKeysTest, APictureCutThatCouldNotCopyKeepsThePixels)
{
    // The session is built by hand because the fixture gives no way here to pass a null clipboard.
    // The store, clipboard and sleeper are handed to the session, so they are declared first and
    // outlive it.
    kestrin::UserDefaults defaults;
    ToolStyleStore store(defaults);
    AnnotationClipboard clipboard;
    ManualSleeper sleeper;
    // No clipboard to copy to.
    EditorSession session(squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue), 1, std::nullopt,
                          std::nullopt, store, clipboard, nullptr, sleeper);
    SessionTextEditing text(session);
    PixelTextSession pixelText(session);
    CanvasInteraction marks(session, text);
    PictureInteraction picture(session, pixelText);
    CanvasKeys keys(session, marks, picture);
    session.enterPicture();
    session.selectPicture(Rect{100, 100, 50, 50});
    // The count is taken just before the cut, so the test does not depend on what the setup
    // recorded.
    const int steps = session.undoStack().count();
    // A cut copies first and erases only if the copy succeeded; otherwise the pixels would be gone
    // from the picture without being on any clipboard.
    keys.perform(EditCommand::cut);
    EXPECT_EQ(session.undoStack().count(), steps);
    // This point lies inside the selected square, so an erase would have changed its colour.
    EXPECT_EQ(session.picture().pixelColor(120, 120), QColor(Qt::blue));
}

} // namespace
} // namespace tarnwick
