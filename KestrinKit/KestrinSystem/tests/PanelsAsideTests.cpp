/*
 * Checks that a PanelsAside object hides the visible panels that meet its areas while it lives and
 * shows them again when it is destroyed. The inner scopes and the reset() calls mark that end, so
 * the expectations after them see the restored state. Panels marked as part of the capture stay
 * up, and a panel its owner hides in the meantime is not brought back. When two such objects
 * overlap in time, a panel returns only after the last one that covers it has ended.
 */
#include "KestrinKit/KestrinSystem/PanelsAside.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace kestrin;

namespace {

// Covers x 100 to 499 and y 100 to 399; the frames in the tests are chosen to lie inside, across
// or outside these edges.
const QRect area(100, 100, 400, 300);

// Shows the panel before returning it, so the order in which a test calls this is also the
// stacking order, from back to front.
std::unique_ptr<FloatingPanel> shownPanel(const QRect& frame)
{
    auto panel = std::make_unique<FloatingPanel>(frame, WindowLevel::status, PanelBehaviour{});
    panel->orderFront();
    return panel;
}

} // namespace

TEST(PanelsAsideTest, HidesOurPanelsOverTheAreaAndBringsThemBackInTheirOrder)
{
    // Shares only x 450 to 499 and y 350 to 399 with the area: a partial overlap is enough to be
    // hidden.
    const auto card = shownPanel(QRect(450, 350, 100, 100));  // meets a corner
    const auto pin = shownPanel(QRect(200, 200, 50, 50));
    const auto elsewhere = shownPanel(QRect(700, 100, 50, 50));
    const auto bar = shownPanel(QRect(150, 150, 50, 50));
    // The frame lies wholly inside the area, so this mark alone keeps the panel up.
    bar->setPartOfCapture(true);
    // Lies over the area but was never ordered front, so it must neither be listed as hidden nor
    // appear at the end.
    const auto hidden = std::make_unique<FloatingPanel>(QRect(200, 200, 50, 50), WindowLevel::status, PanelBehaviour{});
    {
        PanelsAside aside({area});
        EXPECT_TRUE(PanelsAside::isHolding());
        EXPECT_FALSE(card->isVisible());
        EXPECT_FALSE(pin->isVisible());
        EXPECT_TRUE(elsewhere->isVisible());
        EXPECT_TRUE(bar->isVisible()) << "the capture's own panel";
        EXPECT_EQ(aside.panels(), (QList<FloatingPanel*>{card.get(), pin.get()}));
    }
    EXPECT_FALSE(PanelsAside::isHolding());
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(pin->isVisible());
    EXPECT_FALSE(hidden->isVisible()) << "only what it hid comes back";
    const auto& order = FloatingPanel::stackingOrder();
    const auto at = [&](const FloatingPanel* panel) { return std::find(order.begin(), order.end(), panel); };
    EXPECT_LT(at(card.get()), at(pin.get())) << "the pin stays above the card";
}

TEST(PanelsAsideTest, APanelThatComesUpOverTheAreaWaitsForTheEnd)
{
    struct Case {
        const char* name;
        QRect frame;
        bool partOfCapture;
        bool waits;
    };
    // The second frame starts at x 600, beyond the area's right edge at 499; the third overlaps it
    // but is exempt by its mark.
    const Case cases[] = {
        {"a toast over the area", QRect(250, 300, 200, 60), false, true},
        {"a card beside it", QRect(600, 300, 200, 60), false, false},
        {"the capture's countdown", QRect(250, 300, 60, 60), true, false},
    };
    for (const Case& c : cases) {
        FloatingPanel panel(c.frame, WindowLevel::status, PanelBehaviour{});
        panel.setPartOfCapture(c.partOfCapture);
        {
            PanelsAside aside({area});
            panel.orderFront();
            EXPECT_EQ(panel.isVisible(), !c.waits) << c.name;
        }
        // Checked after the scope: the panel that waited has come up by itself, without a second
        // orderFront().
        EXPECT_TRUE(panel.isVisible()) << c.name;
    }
}

TEST(PanelsAsideTest, APanelItsOwnerHidMeanwhileStaysHidden)
{
    const auto toast = shownPanel(QRect(200, 200, 100, 40));
    const auto late = std::make_unique<FloatingPanel>(QRect(300, 200, 100, 40), WindowLevel::status, PanelBehaviour{});
    {
        PanelsAside aside({area});
        // The panel is already out of sight here, so the call changes nothing visible, yet it must
        // cancel the return.
        toast->orderOut();  // its life ended during the capture
        // Showing is put off while the area is held; the close() that follows has to withdraw that
        // pending request.
        late->orderFront();
        late->close();
    }
    EXPECT_FALSE(toast->isVisible());
    EXPECT_FALSE(late->isVisible());
}

TEST(PanelsAsideTest, WhenOneEndsThePanelsAnotherStillHoldsStayAside)
{
    const auto onArea = shownPanel(QRect(200, 200, 50, 50));
    const auto onOtherScreen = shownPanel(QRect(1500, 200, 50, 50));
    auto everywhere = std::make_unique<PanelsAside>(QList<QRect>{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)});
    EXPECT_FALSE(onArea->isVisible());
    EXPECT_FALSE(onOtherScreen->isVisible());
    // Starts while the first object still holds onArea, which is therefore already hidden. It must
    // take that panel over all the same, or the reset below would show it in the middle of the
    // second capture.
    std::optional<PanelsAside> scrolling(std::in_place, QList<QRect>{QRect(0, 0, 1280, 800)});
    everywhere.reset();
    EXPECT_FALSE(onArea->isVisible()) << "handed over to the capture that still runs";
    EXPECT_TRUE(onOtherScreen->isVisible());
    scrolling.reset();
    EXPECT_TRUE(onArea->isVisible());
}
