/*
 * Tests the overlay's state without panels on screen: pointer and key events go straight into an
 * OverlayController, and the tests read its selection, mode, hovered window and result. The
 * fixture's make() builds a fresh controller over made-up displays and windows and prepares it
 * with a pointer position. The completion callback appends to results and the cursor mover to
 * moves, so their sizes tell how often each ran. Many tests walk a table of cases and call make()
 * for each, because a finished overlay takes no further events.
 */
#include "CaptureFakes.h"

#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Core/Geometry/AspectPreset.h"
#include "Tarnwick/SharedUI/KeyCode.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// The string has to match the suite and name of the test below that activates a real window;
// rename both together.
BRACKWEN_TAKES_THE_FOCUS("OverlayControllerTest.ActivatingOnTheFirstPressIsLogged");

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// Three displays side by side; the overlay's state is driven without panels.
class OverlayControllerTest : public ::testing::Test {
protected:
    void SetUp() override { make(3, OverlayMode::area); }

    // Empties both lists before it builds the new overlay, so counts refer to that one alone. The
    // count may be at most 3, the number of displays listed here.
    void make(int displayCount, OverlayMode mode)
    {
        QList<DisplaySnapshot> snapshots;
        // Display 2 adjoins display 1 on the right at scale 2; display 3 lies to the left, at
        // negative coordinates. List order thus differs from the order across the desk.
        const QList<DisplayInfo> all{display(1, GlobalRect(0, 0, 800, 600)), display(2, GlobalRect(800, 0, 640, 480), 2),
                                     display(3, GlobalRect(-500, 0, 500, 400))};
        // Snapshots are sized in pixels while frames are in points; the index makes each display's
        // picture a different one.
        for (int i = 0; i < displayCount; ++i)
            snapshots.append({all[i], positionPicture(all[i].pixelWidth(), all[i].pixelHeight(), i)});
        results.clear();
        moves.clear();
        // Windows are listed front to back: 5 lies over 6, which fills the whole first display.
        overlay = std::make_unique<OverlayController>(
            snapshots, QList<WindowInfo>{window(5, GlobalRect(100, 100, 300, 200)), window(6, GlobalRect(0, 0, 800, 600))},
            CoordinateSpace{600}, mode, OverlayAppearance{}, [this](OverlayResult result) { results.append(result); });
        overlay->setCursorMover([this](GlobalPoint p) { moves.append(p); });
        // The pointer starts on the first display, over window 6 but outside window 5.
        overlay->prepare(GlobalPoint{50, 50});
    }

    void press(int key, bool shift = false, bool command = false, bool repeat = false)
    {
        // The order differs on purpose of the call: keyDown() takes the repeat flag second,
        // press() takes it last.
        overlay->keyDown(key, repeat, shift, command);
    }

    // Leaves the button held, so that tests can send keys or further moves during the drag.
    void beginDrag(GlobalPoint from, GlobalPoint to, bool shift = false, bool option = false)
    {
        overlay->mouseDown(from);
        overlay->mouseDragged(to, shift, option);
    }

    // Empty unless exactly one result came and it is an area, so a completion that ran twice fails
    // here as well.
    std::optional<GlobalRect> finishedArea() const
    {
        if (results.size() != 1 || !results[0].asArea())
            return std::nullopt;
        return results[0].asArea()->rect;
    }

    std::unique_ptr<OverlayController> overlay;
    QList<OverlayResult> results;
    QList<GlobalPoint> moves;
};

} // namespace

TEST_F(OverlayControllerTest, ADragOfThreePointsSelectsAndAShorterOneDoesNot)
{
    struct Case {
        const char* name;
        GlobalPoint to;
        bool selects;
    };
    // Three points in one direction are enough: (103, 101) is 3 across and 1 down and selects,
    // while 2 by 2 does not.
    const Case cases[] = {
        {"two points", {102, 102}, false},
        {"three across", {103, 101}, true},
        {"three down", {101, 103}, true},
        {"a click", {100, 100}, false},
    };
    // Each case ends two ways, by Return with the button held and by release, and each needs an
    // overlay of its own since the first may have closed it.
    for (const Case& c : cases) {
        make(1, OverlayMode::area);
        beginDrag({100, 100}, c.to);
        press(KeyCode::returnKey);
        EXPECT_EQ(results.size(), c.selects ? 1 : 0) << c.name << ": Return";
        make(1, OverlayMode::area);
        beginDrag({100, 100}, c.to);
        overlay->mouseUp(c.to);
        EXPECT_EQ(results.size(), c.selects ? 1 : 0) << c.name << ": release";
        if (!c.selects) {
            EXPECT_FALSE(overlay->selection()) << c.name << ": nothing is left selected";
            EXPECT_FALSE(overlay->isFinished()) << c.name << ": the overlay stays";
        }
    }
}

TEST_F(OverlayControllerTest, TheAreaIsCutFromTheSnapshotOfTheDisplayWhereTheDragBegan)
{
    // The drag leaves the display at x = 800 and y = 600, so 100 x 100 points remain of the 200 x
    // 150 dragged.
    beginDrag({700, 500}, {900, 650});
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(700, 500, 100, 100)) << "clipped to the first display";
    overlay->mouseUp({900, 650});
    ASSERT_TRUE(finishedArea());
    EXPECT_EQ(results[0].asArea()->snapshot.display.id, 1u);
    EXPECT_EQ(*finishedArea(), GlobalRect(700, 500, 100, 100));
}

TEST_F(OverlayControllerTest, ModifiersAndPresetsShapeTheArea)
{
    // One drag under different modifiers. The rectangle is the one before clipping, and aspect
    // counts the presses of A, not a ratio.
    struct Case {
        const char* name;
        bool shift;
        bool option;
        int aspect;
        GlobalRect rect;
    };
    // From (100, 100) to (300, 200): 200 x 100.
    const Case cases[] = {
        {"free", false, false, 0, GlobalRect(100, 100, 200, 100)},
        {"square", true, false, 0, GlobalRect(100, 100, 200, 200)},
        {"from the centre", false, true, 0, GlobalRect(-100, 0, 400, 200)},
        {"square from the centre", true, true, 0, GlobalRect(-100, -100, 400, 400)},
        {"16:9", false, false, 4, GlobalRect(100, 100, 200, 112.5)},
        {"Shift wins over the preset", true, false, 4, GlobalRect(100, 100, 200, 200)},
    };
    for (const Case& c : cases) {
        make(1, OverlayMode::area);
        // Four presses reach 16:9, where the width of 200 gives a height of 200 * 9 / 16 = 112.5.
        for (int i = 0; i < c.aspect; ++i)
            press(KeyCode::keyA);
        overlay->mouseDown({100, 100});
        overlay->mouseDragged({300, 200}, c.shift, c.option);
        const GlobalRect display(0, 0, 800, 600);
        // With Option the starting point is the centre, so the shape can pass the display's edge:
        // (-100, 0, 400, 200) is expected as (0, 0, 300, 200).
        const auto clipped = c.rect.intersection(display);
        EXPECT_EQ(overlay->selectedRect(), clipped) << c.name;
    }
}

TEST_F(OverlayControllerTest, ModifierChangesReshapeTheAreaWithoutAMove)
{
    beginDrag({100, 100}, {300, 200});
    // Shift alone, with the pointer still at (300, 200): the larger side, 200, becomes both sides.
    overlay->modifiersChanged(true, false);
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(100, 100, 200, 200));
    overlay->modifiersChanged(false, false);
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(100, 100, 200, 100));
}

TEST_F(OverlayControllerTest, SpaceHeldDuringADragMovesTheAreaWithinItsDisplay)
{
    beginDrag({100, 100}, {300, 200});
    press(KeyCode::space);
    EXPECT_TRUE(overlay->isMoving());
    // The pointer goes from (300, 200) to (350, 260), so the area moves by 50 and 60 and keeps its
    // size.
    overlay->mouseDragged({350, 260}, false, false);
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(150, 160, 200, 100));
    // The origin can go no further than 800 - 200 = 600 and 600 - 100 = 500.
    overlay->mouseDragged({2000, 2000}, false, false);
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(600, 500, 200, 100)) << "stops at the display's edges";
    overlay->keyUp(KeyCode::space);
    EXPECT_FALSE(overlay->isMoving());
    // Measured from the last position, (2000, 2000), the pointer went back by 10 each way, so 200
    // x 100 becomes 190 x 90. Measured from the area's corner, the size would jump.
    overlay->mouseDragged({1990, 1990}, false, false);
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(600, 500, 190, 90)) << "the next step resizes with the pointer's travel";
    EXPECT_EQ(overlay->mode(), OverlayMode::area) << "Space during a drag never switches the mode";
}

TEST_F(OverlayControllerTest, ArrowsMoveOrResizeTheHeldArea)
{
    struct Case {
        const char* name;
        int key;
        bool shift;
        bool command;
        GlobalRect rect;
    };
    // Arrows alone move the area, with Command they resize it, and Shift makes a step ten points
    // instead of one.
    const Case cases[] = {
        {"right", KeyCode::rightArrow, false, false, GlobalRect(101, 100, 200, 100)},
        {"up by ten", KeyCode::upArrow, true, false, GlobalRect(100, 90, 200, 100)},
        {"grow down", KeyCode::downArrow, false, true, GlobalRect(100, 100, 200, 101)},
        {"shrink by ten", KeyCode::leftArrow, true, true, GlobalRect(100, 100, 190, 100)},
    };
    for (const Case& c : cases) {
        make(1, OverlayMode::area);
        beginDrag({100, 100}, {300, 200});
        press(c.key, c.shift, c.command);
        EXPECT_EQ(overlay->selectedRect(), c.rect) << c.name;
    }
    make(1, OverlayMode::area);
    // The top is at 5, so ten points up would put it at -5; it stops at 0 and the height stays
    // 100.
    beginDrag({100, 5}, {300, 105});
    press(KeyCode::upArrow, true);
    EXPECT_EQ(overlay->selectedRect(), GlobalRect(100, 0, 200, 100)) << "kept inside the display";
    overlay->mouseUp({300, 105});
    ASSERT_TRUE(finishedArea());
    // The release closed the overlay, so this key must leave the result as it was.
    press(KeyCode::rightArrow);
    EXPECT_EQ(*finishedArea(), GlobalRect(100, 0, 200, 100)) << "after the release there is nothing to nudge";
}

TEST_F(OverlayControllerTest, ReturnFinishesAHeldDragAndTheLaterReleaseFindsItClosed)
{
    beginDrag({10, 10}, {60, 40});
    press(KeyCode::enter);
    ASSERT_TRUE(finishedArea());
    // A release, Escape and a direct finish() follow, three more ways to end an overlay that is
    // already closed.
    overlay->mouseUp({400, 400});
    press(KeyCode::escape);
    overlay->finish(OverlayResult::cancelled());
    EXPECT_EQ(results.size(), 1) << "the completion runs once";
    EXPECT_EQ(*finishedArea(), GlobalRect(10, 10, 50, 30));
}

TEST_F(OverlayControllerTest, EscapeCancelsAlsoWhenRepeated)
{
    // The last argument marks the key as a repeat. Tab, A and Space ignore repeats; Escape must
    // not.
    press(KeyCode::escape, false, false, true);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].isCancelled());
}

TEST_F(OverlayControllerTest, WindowModePicksTheFrontWindowOnReleaseAndIgnoresTheDesktop)
{
    make(1, OverlayMode::window);
    EXPECT_EQ(overlay->hoveredWindow()->id, 6u) << "under the opening pointer";
    overlay->mouseMoved({200, 150});
    EXPECT_EQ(overlay->hoveredWindow()->id, 5u) << "the front-most one";
    // This point is below the first display, which ends at y = 600, and so outside both windows.
    overlay->mouseDown({700, 700});
    overlay->mouseUp({700, 700});
    EXPECT_TRUE(results.isEmpty()) << "no window there: the overlay stays";
    EXPECT_FALSE(overlay->selection()) << "a press in window mode starts no area";
    // No press comes first: in window mode the release alone takes the window under it.
    overlay->mouseUp({200, 150});
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].asWindow());
    EXPECT_EQ(results[0].asWindow()->window.id, 5u);
}

TEST_F(OverlayControllerTest, SpaceSwitchesBetweenAreaAndWindowWhenNothingIsHeld)
{
    overlay->mouseMoved({200, 150});
    EXPECT_FALSE(overlay->hoveredWindow() && overlay->mode() == OverlayMode::window);
    // The pointer already rests over window 5, and no move follows, so the highlight has to come
    // from the switch itself.
    press(KeyCode::space);
    EXPECT_EQ(overlay->mode(), OverlayMode::window);
    EXPECT_EQ(overlay->hoveredWindow()->id, 5u) << "highlighted at once";
    press(KeyCode::space, false, false, true);
    EXPECT_EQ(overlay->mode(), OverlayMode::window) << "a held Space does not flip back and forth";
    press(KeyCode::space);
    EXPECT_EQ(overlay->mode(), OverlayMode::area);
}

TEST_F(OverlayControllerTest, TabJumpsToTheNextDisplayInOrder)
{
    QList<quint32> visited;
    // Reads the overlay's own idea of the pointer, which must be set, and gives 0 when it lies on
    // no display.
    const auto displayOfCursor = [&] {
        for (const DisplaySnapshot& s : overlay->snapshots()) {
            if (s.display.frame.contains(*overlay->cursor()))
                return s.display.id;
        }
        return 0u;
    };
    for (int i = 0; i < 4; ++i) {
        press(KeyCode::tab);
        visited.append(displayOfCursor());
    }
    // Starting on display 1, Tab follows the order of the list and wraps after the third.
    EXPECT_EQ(visited, (QList<quint32>{2, 3, 1, 2}));
    ASSERT_EQ(moves.size(), 4);
    // 800 + 640 / 2 = 1120 and 480 / 2 = 240; for the third display -500 + 500 / 2 = -250 and 400
    // / 2 = 200.
    EXPECT_EQ(moves[0], (GlobalPoint{1120, 240})) << "the pointer goes to the display's centre";
    EXPECT_EQ(moves[1], (GlobalPoint{-250, 200}));

    press(KeyCode::tab, false, false, true);
    EXPECT_EQ(moves.size(), 4) << "a repeated Tab is ignored";
    beginDrag({900, 100}, {1000, 200});
    press(KeyCode::tab);
    EXPECT_EQ(moves.size(), 4) << "no jump during a drag";

    make(1, OverlayMode::area);
    press(KeyCode::tab);
    EXPECT_TRUE(moves.isEmpty()) << "one display: nothing to jump to";

    make(3, OverlayMode::area);
    // Prepares the overlay again without a pointer; Tab then counts as if it were on the first
    // display.
    overlay->prepare(std::nullopt);
    press(KeyCode::tab);
    EXPECT_EQ(moves, (QList<GlobalPoint>{GlobalPoint{1120, 240}})) << "unknown pointer: the second display";
}

TEST_F(OverlayControllerTest, TheAKeyStepsThroughThePresets)
{
    // Index 0 is the free shape, so eight presses end on index 8.
    for (int i = 0; i < 8; ++i)
        press(KeyCode::keyA);
    EXPECT_EQ(AspectPreset::all().at(overlay->aspect()).name, QStringLiteral("9:16"));
    press(KeyCode::keyA, false, false, true);
    EXPECT_EQ(overlay->aspect(), 8) << "a repeat is ignored";
    beginDrag({100, 100}, {300, 200});
    press(KeyCode::keyA);
    // The ninth press wraps from index 8 to 0.
    EXPECT_EQ(overlay->aspect(), 0) << "also during a drag, back to free";
    make(1, OverlayMode::window);
    press(KeyCode::keyA);
    EXPECT_EQ(overlay->aspect(), 0) << "not in window mode";
}

TEST_F(OverlayControllerTest, ActivatingOnTheFirstPressIsLogged)
{
    // Only an inactive application activates on a click. One whose focused window went stays
    // active until a window of its own loses the focus.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        // The application is made inactive by focusing a window of its own and then hiding it.
        // Each step is waited for, as the window system reports focus later.
        QWindow focused;
        focused.setGeometry(0, 0, 40, 40);
        focused.show();
        focused.requestActivate();
        ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == &focused; }));
        focused.hide();
        ASSERT_TRUE(runUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    }
    for (const bool activates : {true, false}) {
        make(1, OverlayMode::area);
        overlay->setActivatesOnClick(activates);
        // A new capture for each round, so that the line logged in the first doesn't count in the
        // second.
        CapturedLog log;
        overlay->mouseDown({10, 10});
        // The log has to be flushed before its lines are read, or the expected one might not be
        // there yet.
        kestrin::Log::flush();
        EXPECT_EQ(log.lines().filter(QStringLiteral("[overlay] Activated on click: ")).size(), activates ? 1 : 0);
    }
}

TEST_F(OverlayControllerTest, AfterTheEndEventsChangeNothing)
{
    // Closes the overlay first; the press, drag and key that follow would otherwise select an area
    // and change the mode.
    overlay->finish(OverlayResult::cancelled());
    overlay->mouseDown({10, 10});
    overlay->mouseDragged({100, 100}, true, false);
    press(KeyCode::space);
    EXPECT_FALSE(overlay->selection());
    EXPECT_EQ(overlay->mode(), OverlayMode::area);
    EXPECT_EQ(results.size(), 1);
}
