// The shared colour panel and the bridges that the custom-colour buttons open it through.
#include "Tarnwick/Editor/Styles/Popover/ColorPanel.h"
#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"
#include "Tarnwick/Editor/Styles/Popover/CustomColorButton.h"

#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QColorDialog>

#include <gtest/gtest.h>

#include <optional>

using namespace tarnwick;

// A dark colour is scaled until its strongest channel is 1, so (0, 0, 0.2) becomes (0, 0, 1);
// black has no hue to scale and becomes white. Red and the half grey are bright enough to stay as
// they are, and a NaN channel still has to give a valid colour, here red.
TEST(ColorPanelBridge, DarkColoursOpenThePanelAtFullBrightness)
{
    struct Case {
        RGBA color;
        QColor shown;
    };
    const Case cases[] = {
        {rgba::black, QColor::fromRgbF(1, 1, 1)},
        {RGBA{0, 0, 0.2, 1}, QColor::fromRgbF(0, 0, 1)},
        {rgba::red, rgba::red.color()},
        {RGBA{0.5, 0.5, 0.5, 1}, RGBA{0.5, 0.5, 0.5, 1}.color()},
        {RGBA{std::nan(""), 0, 0, 1}, QColor(Qt::red)},
    };
    for (const Case& each : cases) {
        const QColor shown = ColorPanelBridge::shown(each.color);
        EXPECT_NEAR(shown.redF(), each.shown.redF(), 0.01);
        EXPECT_NEAR(shown.greenF(), each.shown.greenF(), 0.01);
        EXPECT_NEAR(shown.blueF(), each.shown.blueF(), 0.01);
        EXPECT_EQ(shown.alphaF(), 1);
    }
}

TEST(ColorPanelBridge, ThePanelReportsEveryChangeOpaqueAndWithoutAlphaControls)
{
    ColorPanel panel;
    ColorPanelBridge bridge(panel);
    std::vector<RGBA> reported;
    // Opens with a translucent colour, so that neither the panel nor the reports can pass the
    // alpha on unnoticed.
    bridge.open(rgba::black.withAlpha(0.4), [&](const RGBA& color) { reported.push_back(color); });
    QColorDialog& dialog = panel.dialog();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog.currentColor(), QColor(Qt::white)) << "black opens on white";
    EXPECT_TRUE(reported.empty()) << "opening is no change of the user's";

    // As while dragging in the panel: each step is reported.
    dialog.setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    dialog.setCurrentColor(QColor::fromRgbF(0.3f, 0.4f, 0.6f));
    ASSERT_EQ(reported.size(), 2u);
    // A step of 8 bits is 1/255, about 0.0039, so rounding is off by at most 0.002, within the
    // tolerance of 0.003.
    EXPECT_NEAR(reported[0].red, 0.2, 0.003) << "the panel keeps 8-bit channels";
    EXPECT_NEAR(reported[0].blue, 0.6, 0.003);
    EXPECT_EQ(reported[0].alpha, 1) << "always opaque";
    EXPECT_NEAR(reported[1].red, 0.3, 0.003);
    dialog.hide();
}

// The panel has one listener at a time, and opening replaces it. Detaching must therefore compare
// first: when the earlier bridge lets go, the later one stays connected.
TEST(ColorPanelBridge, TheLastBridgeToOpenThePanelGetsItsColoursAndAnEarlierOneCannotDetachIt)
{
    ColorPanel panel;
    std::optional<RGBA> first, second;
    ColorPanelBridge one(panel);
    ColorPanelBridge two(panel);
    one.open(rgba::red, [&](const RGBA& color) { first = color; });
    two.open(rgba::blue, [&](const RGBA& color) { second = color; });
    EXPECT_EQ(panel.listening(), &two);
    EXPECT_FALSE(first) << "opening elsewhere changes nothing here";

    one.detach();
    panel.dialog().setCurrentColor(QColor::fromRgbF(0, 1, 0));
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->green, 1);

    two.detach();
    // Emptied so that a value found afterwards could only have arrived after the detach.
    second.reset();
    panel.dialog().setCurrentColor(QColor::fromRgbF(1, 0, 1));
    EXPECT_FALSE(second) << "a detached bridge hears nothing";
    EXPECT_EQ(panel.listening(), nullptr);
    EXPECT_TRUE(panel.dialog().isVisible()) << "the panel itself stays open";
    panel.dialog().hide();
}

// The inner scope destroys the bridge while the panel lives on; a listener left behind would be a
// dangling pointer at the next colour change.
TEST(ColorPanelBridge, ABridgeThatGoesAwayStopsListening)
{
    ColorPanel panel;
    std::optional<RGBA> heard;
    {
        ColorPanelBridge bridge(panel);
        bridge.open(rgba::red, [&](const RGBA& color) { heard = color; });
    }
    EXPECT_EQ(panel.listening(), nullptr);
    panel.dialog().setCurrentColor(QColor::fromRgbF(0, 1, 0));
    EXPECT_FALSE(heard);
    panel.dialog().hide();
}

// The comparison has no tolerance: a blue channel of 1.0000001 already makes a colour custom, and
// so does a palette red at half alpha.
TEST(CustomColorButton, OnlyAColourOffThePaletteIsCustomAlphaIncluded)
{
    for (const RGBA& color : rgba::palette)
        EXPECT_FALSE(CustomColorButton::isCustom(color));
    EXPECT_TRUE(CustomColorButton::isCustom(rgba::red.withAlpha(0.5)));
    EXPECT_TRUE(CustomColorButton::isCustom(RGBA{0, 0.478, 1.0000001, 1}));
}

TEST(CustomColorButton, ACustomColourShowsAsADotInsideAFullRainbowRing)
{
    ColorPanel panel;
    ColorPanelBridge bridge(panel);
    CustomColorButton plain(rgba::red, bridge, [](const RGBA&) { });
    // Near black with an alpha of 0.999: custom by its alpha, yet practically opaque when drawn.
    CustomColorButton custom(RGBA{0, 0, 0, 1}.withAlpha(0.999), bridge, [](const RGBA&) { });
    const QImage a = tarnwick::testing::painted(plain);
    const QImage b = tarnwick::testing::painted(custom);
    EXPECT_EQ(a.size(), QSize(20, 20));
    // The edge pixel: inset one point on the palette colour, the full ring on a custom one.
    EXPECT_LT(qAlpha(a.pixel(10, 0)), 60);
    // The pixel at the middle of the top edge is mostly clear when the ring is inset and well
    // covered when it is full; the limits of 60 and 100 leave room for antialiasing.
    EXPECT_GT(qAlpha(b.pixel(10, 0)), 100);
    // The middle: rainbow on one, the colour (near black) on the other.
    const QRgb middle = b.pixel(10, 10);
    // A rainbow pixel has at least one strong channel, so a sum under 60 out of 765 can only be
    // the dark dot.
    EXPECT_LT(qRed(middle) + qGreen(middle) + qBlue(middle), 60);
}
