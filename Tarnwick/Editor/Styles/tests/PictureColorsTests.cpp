// The colour popover of picture mode, the colour button that opens it from the picture bar,
// and the picture toolbar with its fill button.
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/ClickableHost.h"
#include "Tarnwick/Editor/Styles/Bars/ColorDot.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarColorButton.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureColorPopover.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureToolbarController.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/Swatch.h"
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QToolButton>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// A colour with its history of writes.
struct Bound {
    // The binding's two functions hold a pointer to this object, so it must neither move nor die
    // while a control may still use the binding. The tests declare it before the popover or
    // button, which therefore goes first.
    std::optional<RGBA> value;
    std::vector<std::optional<RGBA>> writes;
    Binding<std::optional<RGBA>> binding()
    {
        return {[this] { return value; },
                [this](std::optional<RGBA> color) {
                    value = color;
                    // Writes are logged even when the value stays the same, so a test can check
                    // how often and in which order a control wrote, not just where it ended.
                    writes.push_back(color);
                }};
    }
};

} // namespace

TEST(PictureColorPopover, AutoOffAlwaysLeavesAColourAndOnWritesNone)
{
    StyleResources resources;
    struct Case {
        std::optional<RGBA> start;
        std::vector<std::optional<RGBA>> writes;
    };
    // Clicking the checkbox twice from each start.
    const Case cases[] = {
        {std::nullopt, {rgba::white, std::nullopt}},
        {rgba::red, {std::nullopt, rgba::white}},
    };
    // Each start gets its own popover, because the checkbox's first state comes from the value
    // bound at that time.
    for (const Case& each : cases) {
        Bound color{each.start, {}};
        PictureColorPopover popover(color.binding(), true, resources.colorPanel, {});
        ASSERT_NE(popover.autoBox(), nullptr);
        EXPECT_EQ(popover.autoBox()->isChecked(), !each.start.has_value());
        popover.autoBox()->click();
        popover.autoBox()->click();
        // From no colour the box starts ticked: the first click unticks it and writes white, the
        // second ticks it and writes none. From red the first click writes none and the second
        // writes white, so the earlier red is not brought back.
        EXPECT_EQ(color.writes, each.writes);
        EXPECT_EQ(popover.autoBox()->isChecked(), !color.value.has_value());
    }
}

TEST(PictureColorPopover, ASwatchWritesItsColourAndTurnsAutoOff)
{
    StyleResources resources;
    // The value starts empty, which is what ticks the automatic box in the first check.
    Bound color;
    PictureColorPopover popover(color.binding(), true, resources.colorPanel, {});
    ASSERT_TRUE(popover.autoBox()->isChecked());
    popover.swatches()->swatches()[1]->click();
    EXPECT_EQ(color.value, rgba::orange);
    EXPECT_FALSE(popover.autoBox()->isChecked());
    EXPECT_TRUE(popover.swatches()->swatches()[1]->isChosen()) << "the swatches show the new colour";
}

TEST(PictureColorPopover, WithoutAutoThereIsNoCheckboxAndNothingWritesNone)
{
    StyleResources resources;
    Bound color{rgba::black, {}};
    PictureColorPopover popover(color.binding(), false, resources.colorPanel, {});
    EXPECT_EQ(popover.autoBox(), nullptr);
    EXPECT_EQ(popover.findChild<QCheckBox*>(), nullptr);
    // Every swatch is clicked once, so the log must end with exactly one write for each palette
    // colour, and none of them empty.
    for (Swatch* swatch : popover.swatches()->swatches())
        swatch->click();
    for (const auto& written : color.writes)
        EXPECT_TRUE(written.has_value());
    EXPECT_EQ(color.writes.size(), rgba::palette.size());
}

TEST(BarColorButton, ASwatchKeepsThePopoverOpenAndPickingClosesItBeforeThePick)
{
    StyleResources resources;
    Bound color;
    // Starts as true so that the final check fails if the pick callback never runs. The callback
    // alone can turn it false.
    bool openWhenPicked = true;
    int picks = 0;
    QWidget host;
    // The callback below captures this pointer by reference, so it has to exist before the button
    // is built. It is read only on a pick, long after the assignment.
    BarColorButton* button = nullptr;
    button = new BarColorButton(color.binding(), true, QStringLiteral("Fill color"), resources.colorPanel,
                                [&] {
                                    openWhenPicked = button->showsColors();
                                    ++picks;
                                },
                                &host);
    host.show();
    EXPECT_TRUE(button->dot()->showsAutomatic());
    click(button);
    // The popover need not be up as soon as the click returns, so the test keeps events running
    // until it is.
    ASSERT_TRUE(runUntil([&] { return button->showsColors(); }));
    button->colors()->swatches()->swatches()[3]->click();
    EXPECT_EQ(color.value, rgba::green);
    EXPECT_TRUE(button->showsColors());
    EXPECT_EQ(button->dot()->color(), rgba::green);
    // The order inside this click is what counts: the popover closes first and the callback runs
    // after, so the callback already finds it closed.
    button->colors()->pickButton()->click();
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(openWhenPicked);
    EXPECT_FALSE(button->showsColors());
}

TEST(PictureToolbar, HoldsTheToolsASpaceAndTheFillButton)
{
    StylesFixture f;
    f.session->enterPicture();
    PictureToolbarController controller(*f.session, f.resources);
    EXPECT_EQ(controller.toolbar()->objectName(), QStringLiteral("PictureToolbar"));
    EXPECT_EQ(controller.itemIdentifiers(),
              (QStringList{QStringLiteral("picture.tools"), QStringLiteral("space"), QStringLiteral("picture.fill")}));
    EXPECT_FALSE(controller.toolbar()->isMovable());
    // Indexed by the tool's enum value below, so these texts must stay in the order in which
    // PictureTool declares its cases.
    const QStringList helps{QStringLiteral("Select Area (M)"), QStringLiteral("Eraser (E)"), QStringLiteral("Text (T)"),
                            QStringLiteral("Eyedropper (I)")};
    for (const PictureTool tool : allCases<PictureTool>()) {
        CapsuleButton* button = controller.toolButton(tool);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), helps[qsizetype(tool)]);
        // Calls the handler directly, without a mouse event. The session changes at once, while
        // the buttons take their selected look from it in sync().
        button->onClick();
        EXPECT_EQ(f.session->pictureTool(), tool);
        controller.sync();
        // Goes over all the tools, so the previously chosen button must have lost its mark as well
        // as the new one having gained it.
        for (const PictureTool other : allCases<PictureTool>())
            EXPECT_EQ(controller.toolButton(other)->isSelected(), other == tool);
    }
}

TEST(PictureToolbar, TheFillButtonShowsAutoUntilAColourIsChosenAndPickingSelectsTheEyedropper)
{
    StylesFixture f;
    f.session->enterPicture();
    PictureToolbarController controller(*f.session, f.resources);
    controller.toolbar()->show();
    EXPECT_TRUE(controller.fillButton()->showsAutomatic());
    // A press anywhere on the host, the dot too, opens the popover.
    QTest::mousePress(controller.fillHost(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(runUntil([&] { return controller.fillPopover()->isVisible(); }));
    controller.fillColors()->swatches()->swatches()[4]->click();
    // The swatch writes straight to the session. The button is a view of that value and catches up
    // only in sync(), hence the two checks on either side of it.
    EXPECT_EQ(f.session->fillColor(), rgba::blue);
    EXPECT_TRUE(controller.fillButton()->showsAutomatic()) << "until the next sync";
    controller.sync();
    EXPECT_EQ(controller.fillButton()->color(), rgba::blue);
    // Picking closes the popover and changes the session's tool within the click. The toolbar's
    // mark for the eyedropper again waits for sync().
    controller.fillColors()->pickButton()->click();
    EXPECT_FALSE(controller.fillPopover()->isVisible());
    EXPECT_EQ(f.session->pictureTool(), PictureTool::eyedropper);
    controller.sync();
    EXPECT_TRUE(controller.toolButton(PictureTool::eyedropper)->isSelected());
}

TEST(PictureToolbar, TheFillButtonIsOneButtonToAssistiveToolsAndItsPressOpensThePopover)
{
    StylesFixture f;
    f.session->enterPicture();
    PictureToolbarController controller(*f.session, f.resources);
    controller.toolbar()->show();
    // Qt keeps and frees this interface itself, so the test must not delete it.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(controller.fillHost());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Fill color"));
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The action goes through the accessibility interface alone, with no mouse event, so it shows
    // that a screen reader's press leads to the same popover.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(runUntil([&] { return controller.fillPopover()->isVisible(); }));
}
