// The bottom bar: undo and redo, the mode switch and its place, the actions of each mode and
// the zoom title.
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/Bars/HistoryButtons.h"
#include "Tarnwick/Editor/Styles/Bars/ModeSwitch.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Counts how often the bar runs each window command. The actions capture this object's address, so
// it has to outlive any call made through them. The drag action returns an empty optional, meaning
// that there is no file to drag.
struct Ran {
    int copies = 0;
    int saves = 0;
    int pins = 0;
    int dragFiles = 0;
    EditorActions actions()
    {
        return {[this] { ++copies; }, [this] { ++saves; }, [this] { ++pins; },
                [this] {
                    ++dragFiles;
                    return std::optional<QString>();
                }};
    }
};

// Compares the whole text and returns the first match, whether or not it is visible; null when no
// button has the title. Callers therefore check visibility themselves.
QPushButton* buttonTitled(QWidget& bar, const QString& title)
{
    for (QPushButton* button : bar.findChildren<QPushButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace

TEST(BottomBar, TheZoomTitleIsTheMagnificationAsAWholePercentage)
{
    StylesFixture f;
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    EXPECT_EQ(bar.zoom()->text(), QStringLiteral("100%"));
    struct Case {
        double magnification;
        const char* title;
    };
    // 0.125 is 12.5 percent and must read 13, which rules out both cutting off the fraction and
    // rounding halves to even.
    for (const Case& each : {Case{0.125, "13%"}, Case{2.0, "200%"}, Case{0.5, "50%"}, Case{0.335, "34%"}}) {
        bar.show(each.magnification);
        EXPECT_EQ(bar.zoom()->text(), QString::fromLatin1(each.title));
    }
    int zooms = 0;
    // The first click comes before onZoom is set: it must do nothing, and the count of 1 below
    // belongs to the second click alone.
    click(bar.zoom());
    bar.onZoom = [&] { ++zooms; };
    click(bar.zoom());
    EXPECT_EQ(zooms, 1);
    EXPECT_EQ(bar.zoom()->toolTip(), QStringLiteral("Zoom to Fit or Actual Size"));
}

// Walks through the modes twice by way of Cancel and once by way of Done. After each click the
// test calls sync() itself before it looks at the bar, so the checks do not depend on when the bar
// would refresh on its own.
TEST(BottomBar, EachModeShowsOnlyItsActions)
{
    StylesFixture f;
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    bar.resize(900, 48);
    // Qualified because the bar's own show(), which takes a magnification, hides the one of
    // QWidget.
    bar.QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_TRUE(bar.marksActions()->isVisible());
    click(bar.modeSwitch().editImage());
    bar.sync();
    // The layout settles through the event loop, so the position is polled. The bar is 48 high,
    // which puts the middle of a level button at 24, give or take one for rounding.
    EXPECT_TRUE(brackwen::testing::runUntil([&] {
        QPushButton* cancel = buttonTitled(bar, QStringLiteral("Cancel"));
        return cancel->isVisible() && std::abs(cancel->mapTo(&bar, cancel->rect().center()).y() - 24) <= 1;
    })) << "Cancel and Done stand level with the rest of the bar";
    click(buttonTitled(bar, QStringLiteral("Cancel")));
    bar.sync();
    EXPECT_FALSE(bar.pictureActions()->isVisible());
    EXPECT_TRUE(bar.modeSwitch().annotate()->isSelected());
    EXPECT_FALSE(bar.modeSwitch().editImage()->isSelected());

    click(bar.modeSwitch().editImage());
    // An assertion rather than an expectation: the checks that follow mean nothing unless the
    // click has really entered picture mode.
    ASSERT_EQ(f.session->mode(), EditorMode::picture);
    bar.sync();
    EXPECT_FALSE(bar.marksActions()->isVisible());
    EXPECT_TRUE(bar.pictureActions()->isVisible());
    EXPECT_TRUE(bar.modeSwitch().editImage()->isSelected());
    EXPECT_FALSE(bar.modeSwitch().annotate()->isSelected());

    click(buttonTitled(bar, QStringLiteral("Cancel")));
    EXPECT_EQ(f.session->mode(), EditorMode::marks) << "Cancel is the way to cancel the picture edits";
    bar.sync();
    EXPECT_TRUE(bar.marksActions()->isVisible());

    click(bar.modeSwitch().editImage());
    bar.sync();
    click(buttonTitled(bar, QStringLiteral("Done")));
    EXPECT_EQ(f.session->mode(), EditorMode::marks);
    bar.sync();

    // Back in the middle, and level with the actions, once the row has been laid out anew.
    QWidget* control = bar.modeSwitch().control();
    // The bar is 900 wide, so a centred switch has its middle at 450. Swapping the actions changes
    // the row, and the new layout may arrive only after some events.
    EXPECT_TRUE(brackwen::testing::runUntil(
        [&] { return std::abs(control->x() + control->width() / 2.0 - 450) <= 1; }))
        << control->x() << " + " << control->width();
    EXPECT_NEAR(bar.marksActions()->mapTo(&bar, bar.marksActions()->rect().center()).y(), 24, 1);
}

// Save is not among the three capsule buttons and is found by its title instead. The order of the
// capsules matters here, since they are reached by index: the drag handle, copy, then pin.
TEST(BottomBar, CopyPinAndSaveRunTheWindowsCommandsAtOnce)
{
    StylesFixture f;
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    const auto share = bar.marksActions()->findChildren<CapsuleButton*>();
    ASSERT_EQ(share.size(), 3);
    EXPECT_EQ(share[0], bar.dragHandle().button());
    EXPECT_EQ(share[1]->toolTip(), QStringLiteral("Copy"));
    // Only the start and the end of the tooltip are compared, which leaves the modifier keys
    // before P open.
    EXPECT_TRUE(share[2]->toolTip().startsWith(QStringLiteral("Pin to Screen (")));
    EXPECT_TRUE(share[2]->toolTip().endsWith(QStringLiteral("+P)")));
    click(share[1]);
    click(share[2]);
    click(buttonTitled(bar, QStringLiteral("Save")));
    EXPECT_EQ(ran.copies, 1);
    EXPECT_EQ(ran.pins, 1);
    EXPECT_EQ(ran.saves, 1);

    click(bar.dragHandle().button());
    EXPECT_EQ(ran.dragFiles, 0) << "a click on the handle does nothing";
}

// A style change is held back before it becomes an undo step. Undo has to be on during that wait,
// and pressing it must first settle the change and then take it back, so that a single click
// returns the mark from purple to red.
TEST(BottomBar, UndoIsOnWhileAStyleChangeWaitsAndUndoesItAtOnce)
{
    StylesFixture f;
    f.session->setTool(EditorTool::rectangle);
    const QUuid box = f.addSelected(rectangleMark(Rect(10, 10, 60, 40)));
    // Adding the mark is itself undoable; clearing the stack makes undo start disabled, so that
    // only the style change can turn it on.
    f.session->undoStack().clear();
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    HistoryButtons& history = bar.history();
    EXPECT_FALSE(history.undo()->isEnabled());
    EXPECT_FALSE(history.redo()->isEnabled());

    ToolStyle style = f.session->style();
    style.color = rgba::purple;
    f.session->setStyle(style);
    bar.sync();
    EXPECT_TRUE(history.undo()->isEnabled()) << "a style change waits to settle";
    click(history.undo());
    EXPECT_EQ(f.markNamed(box).color, rgba::red) << "settled and undone at once";
    bar.sync();
    EXPECT_TRUE(history.redo()->isEnabled());

    // Redo waits while another style change is pending.
    style.color = rgba::yellow;
    // Redo was on just before this, so finding it off afterwards can only come from the waiting
    // change.
    f.session->setStyle(style);
    bar.sync();
    EXPECT_FALSE(history.redo()->isEnabled());
}

// Both callbacks write to one list, which records their order. The document may report more than
// one change, so the test checks the first entry and the presence of an undo, not the whole list.
TEST(BottomBar, UndoEndsTextEditingFirst)
{
    StylesFixture f;
    f.addSelected(rectangleMark(Rect(10, 10, 60, 40)));
    QStringList order;
    f.session->endTextEditing = [&] { order.append(QStringLiteral("end typing")); };
    QObject::connect(f.session.get(), &EditorSession::documentChanged, [&] { order.append(QStringLiteral("undo")); });
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    click(bar.history().undo());
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("end typing"));
    EXPECT_TRUE(order.contains(QStringLiteral("undo")));
}

// The bar outlives its session here. The last two steps have no expectation of their own: they
// pass when pressing the buttons without a session does not crash.
TEST(BottomBar, OnceTheSessionIsGoneTheHistoryButtonsStayOff)
{
    StylesFixture f;
    f.addSelected(rectangleMark(Rect(10, 10, 60, 40)));
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    EXPECT_TRUE(bar.history().undo()->isEnabled());
    f.session.reset();
    bar.sync();
    EXPECT_FALSE(bar.history().undo()->isEnabled());
    EXPECT_FALSE(bar.history().redo()->isEnabled());
    bar.history().undo()->accessibilityPress();
    click(bar.modeSwitch().editImage());
}

// The minimum is three widths and four gaps of 12: groups of 100 and 300 with a switch of 200
// would give 600 + 48 = 648.
TEST(BottomBar, TheModeSwitchKeepsTwelvePointsFromBothSidesAndTheBarsMinimumIsTheirSum)
{
    StylesFixture f;
    Ran ran;
    BottomBar bar(*f.session, ran.actions());
    QWidget* control = bar.modeSwitch().control();
    const int left = bar.leftGroup()->sizeHint().width();
    const int actions = bar.actionsGroup()->sizeHint().width();
    const int middle = control->sizeHint().width();
    EXPECT_EQ(bar.minimumSizeHint().width(), 12 + left + 12 + middle + 12 + actions + 12);
    EXPECT_EQ(bar.minimumSizeHint().height(), 48);

    bar.resize(1200, 48);
    bar.QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_NEAR(control->geometry().x() + control->width() / 2.0, 600, 1) << "centred when there is room";

    // Narrower than centring allows: it moves aside, 12 from the left group.
    const int narrow = bar.minimumSizeHint().width() + 20;
    bar.resize(narrow, 48);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return bar.width() == narrow; }));
    // QRect::right() is the last column inside, one less than the true edge, hence the + 1 here
    // and below.
    EXPECT_GE(control->geometry().left(), bar.leftGroup()->geometry().right() + 1 + 12);
    EXPECT_LE(control->geometry().right() + 1, bar.actionsGroup()->geometry().left() - 12);
    EXPECT_NE(control->geometry().center().x(), narrow / 2);
}

TEST(BottomBar, AWindowHoldingTheBarIsNoNarrowerThanTheBarsMinimum)
{
    StylesFixture f;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QWidget, 1);
    // Adding the bar to the layout makes the window its parent, which deletes it; the test must
    // not.
    auto* bar = new BottomBar(*f.session, Ran().actions());
    column->addWidget(bar);
    // Asks for far less than the bar needs, so that the layout's minimum has to widen the window.
    window.resize(200, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(window.width(), bar->minimumSizeHint().width());
    EXPECT_GE(window.minimumSizeHint().width(), bar->minimumSizeHint().width());
    // Entering picture mode swaps the actions and with them the minimum.
    f.session->enterPicture();
    // The mode was changed on the session directly; after sync() the sum must count the picture
    // actions in place of the mark actions.
    bar->sync();
    EXPECT_EQ(bar->minimumSizeHint().width(), 12 + bar->leftGroup()->sizeHint().width() + 12
                                                  + bar->modeSwitch().control()->sizeHint().width() + 12
                                                  + bar->pictureActions()->sizeHint().width() + 12);
}
