// The capsule button: its states, clicks released inside, and drags.
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEnterEvent>
#include <QMouseEvent>

#include <cmath>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Wires counters to a button and must outlive its events, because the callbacks capture this
// object. Without withDrag, onDrag stays empty, which is the case where movement must not start
// anything.
struct Counted {
    int clicks = 0;
    int drags = 0;
    void wire(CapsuleButton& button, bool withDrag)
    {
        button.onClick = [this] { ++clicks; };
        if (withDrag)
            button.onDrag = [this](QMouseEvent*) { ++drags; };
    }
};

void press(QWidget& widget, QPoint at)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
}

// Built by hand so that the event carries the left button as held, as in a real drag. sendEvent
// delivers it before returning, so callers can check the result at once.
void moveTo(QWidget& widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&widget, &move);
}

// Delivers only the enter event; the real pointer stays where it is, which keeps the test
// independent of the screen.
void hover(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&widget, &enter);
}

// Samples the background at half height, near the left end: far enough in to miss the rounding,
// and left of the content in the middle.
QRgb middleLeft(QWidget& widget)
{
    return painted(widget).pixel(4, widget.height() / 2);
}

} // namespace

// The point (15, 13) is inside the button and (60, 13) outside. Leaving must cancel only if the
// release happens out there, so the second half goes out and comes back.
TEST(CapsuleButton, AClickCountsOnlyWhenReleasedInside)
{
    CapsuleButton button(QStringLiteral("pin"), QStringLiteral("Pin"));
    Counted counted;
    counted.wire(button, false);
    press(button, {15, 13});
    EXPECT_EQ(button.drawnOpacity(), 0.7) << "the pressed look";
    moveTo(button, {60, 13});
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {60, 13});
    EXPECT_EQ(counted.clicks, 0) << "released outside";
    EXPECT_EQ(button.drawnOpacity(), 1.0);

    press(button, {15, 13});
    moveTo(button, {60, 13});
    moveTo(button, {20, 10});
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {20, 10});
    EXPECT_EQ(counted.clicks, 1) << "back inside before the release; movement alone does nothing";
}

// One point of movement, from 15 to 16, is enough: there is no drag threshold. The second move
// must not start another drag, and the release must not count as a click although it is inside.
// The later click shows that a new press starts afresh.
TEST(CapsuleButton, WithADragActionTheFirstMovementDragsAndThatPressNeverClicks)
{
    CapsuleButton button(QStringLiteral("pin"), QStringLiteral("Pin"));
    Counted counted;
    counted.wire(button, true);
    press(button, {15, 13});
    moveTo(button, {16, 13});
    moveTo(button, {18, 13});
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {18, 13});
    EXPECT_EQ(counted.drags, 1) << "one drag per press, at the slightest movement";
    EXPECT_EQ(counted.clicks, 0);
    EXPECT_TRUE(button.dragged());

    QTest::mouseClick(&button, Qt::LeftButton, {}, {15, 13});
    EXPECT_EQ(counted.clicks, 1) << "a press without movement still clicks";
}

// Both callbacks are wired, so the zero at the end proves that the mouse and the accessibility
// press are blocked by the disabled state and not by a missing handler.
TEST(CapsuleButton, ADisabledButtonIsDimmedAndIgnoresClicksDragsAndPresses)
{
    CapsuleButton button(QStringLiteral("pin"), QStringLiteral("Pin"));
    Counted counted;
    counted.wire(button, true);
    button.setEnabled(false);
    EXPECT_EQ(button.drawnOpacity(), 0.35);
    press(button, {15, 13});
    EXPECT_EQ(button.drawnOpacity(), 0.35) << "no pressed look";
    moveTo(button, {18, 13});
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {18, 13});
    QTest::mouseClick(&button, Qt::LeftButton, {}, {15, 13});
    EXPECT_FALSE(button.accessibilityPress());
    EXPECT_EQ(counted.clicks + counted.drags, 0);

    button.setEnabled(true);
    EXPECT_TRUE(button.accessibilityPress());
    EXPECT_EQ(counted.clicks, 1);
}

TEST(CapsuleButton, SelectedBeatsHoveredAndADisabledButtonKeepsItsBackgroundsDimmed)
{
    CapsuleButton plain(QStringLiteral("pin"), QStringLiteral("Pin"));
    // Taken first, as the bare background that the later samples are compared with.
    const QRgb clear = middleLeft(plain);
    hover(plain);
    ASSERT_TRUE(plain.isHovered());
    const QRgb hovered = middleLeft(plain);
    EXPECT_NE(hovered, clear);

    CapsuleButton chosen(QStringLiteral("pin"), QStringLiteral("Pin"));
    chosen.setSelected(true);
    const QRgb selected = middleLeft(chosen);
    // The same pixel before and after the pointer enters: any hover tint laid over the selection
    // would change it.
    hover(chosen);
    EXPECT_EQ(middleLeft(chosen), selected) << "the selected background stays under the pointer";
    EXPECT_NE(selected, hovered);

    chosen.setEnabled(false);
    const QRgb dimmed = middleLeft(chosen);
    EXPECT_NE(dimmed, selected);
    EXPECT_NE(dimmed, clear) << "still shows the selection, dimmed";
}

TEST(CapsuleButton, ATitleButtonIsItsTitlesWidthPlus28AndFullyRound)
{
    CapsuleButton button(QStringLiteral("Annotate"), QStringLiteral("help"), nullptr);
    QFont medium = button.font();
    medium.setWeight(QFont::Medium);
    // Measured in medium weight, as the button's width expects, and rounded up before the padding:
    // a title of 52.3 gives 53 + 28 = 81.
    const int width = int(std::ceil(QFontMetricsF(medium).horizontalAdvance(QStringLiteral("Annotate")))) + 28;
    EXPECT_EQ(button.size(), QSize(width, 26));
    button.setSelected(true);
    const QImage image = painted(button);
    // With a height of 26 the round ends have a radius of 13, so the corner pixel stays
    // transparent while (13, 13) is filled.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "round corners";
    EXPECT_GT(qAlpha(image.pixel(13, 13)), 0);
}

// The highlight colour is the only thing that differs between the two samples, so a colour
// remembered from before the change would fail here.
TEST(CapsuleButton, ChangingThePaletteRecoloursWithoutAnyOtherEvent)
{
    CapsuleButton button(QStringLiteral("Annotate"), QStringLiteral("help"), nullptr);
    button.setSelected(true);
    const QRgb before = middleLeft(button);
    QPalette dark = button.palette();
    dark.setColor(QPalette::Highlight, QColor(255, 120, 0));
    button.setPalette(dark);
    EXPECT_NE(middleLeft(button), before);
}

// Unlike the capsule button, this one acts on the press, so no release is sent. The false passed
// to update() is what disables it, for the mouse and for accessibility alike.
TEST(StyleButton, TheDotFollowsTheLevelAndADisabledButtonTakesNoClick)
{
    EXPECT_EQ(StyleButton::dotDiameter(SizeLevel::extraSmall), 7);
    EXPECT_EQ(StyleButton::dotDiameter(SizeLevel::medium), 12);
    EXPECT_EQ(StyleButton::dotDiameter(SizeLevel::extraLarge), 17);
    StyleButton button;
    EXPECT_EQ(button.size(), QSize(32, 26));
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    QTest::mousePress(&button, Qt::LeftButton, {}, {16, 13});
    EXPECT_EQ(clicks, 1) << "acts on the press";
    button.update(rgba::blue, SizeLevel::large, false);
    QTest::mousePress(&button, Qt::LeftButton, {}, {16, 13});
    EXPECT_FALSE(button.accessibilityPress());
    EXPECT_EQ(clicks, 1);
    // The dot's middle, in its colour, dimmed on the window ground.
    const QImage image = painted(button);
    // Dimming blends the dot with the ground, so the test asks only that blue still outweighs red.
    EXPECT_GT(qBlue(image.pixel(16, 13)), qRed(image.pixel(16, 13)));
}

TEST(CapsuleButton, AssistiveToolsSeeAButtonOrAChoiceAndCanPressIt)
{
    CapsuleButton button(QStringLiteral("Edit Image"), QStringLiteral("Erase, move and type"), nullptr);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // The interface belongs to Qt and is not deleted here. The same pointer is used throughout, so
    // role and state have to be read live from the button, not fixed when it is created.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Edit Image"));

    button.setChoice(true);
    EXPECT_EQ(access->role(), QAccessible::RadioButton);
    EXPECT_FALSE(access->state().checked);
    button.setSelected(true);
    EXPECT_TRUE(access->state().checked);

    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    EXPECT_TRUE(access->state().disabled);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1) << "a disabled button is not pressed";
}
