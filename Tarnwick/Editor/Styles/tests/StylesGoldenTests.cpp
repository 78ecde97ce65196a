// The style popover and the marks toolbar as drawn, at one and two pixels per point, against
// reviewed golden images.
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/Bars/ModeSwitch.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QMainWindow>
#include <QToolBar>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A fixed look whatever the desktop's theme.
QPalette goldenPalette()
{
    QPalette palette;
    // Without a colour group, setColor sets the active, inactive and disabled groups alike, so a
    // widget looks the same whether or not its window is active.
    palette.setColor(QPalette::Window, QColor(246, 246, 246));
    palette.setColor(QPalette::WindowText, QColor(30, 30, 30));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(30, 30, 30));
    palette.setColor(QPalette::Button, QColor(236, 236, 236));
    palette.setColor(QPalette::ButtonText, QColor(30, 30, 30));
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The parameter is the number of pixels per point. It sets the scale of the drawing and also picks
// the golden image, so 2 compares with a name ending in @2x.
class StylesGolden : public ::testing::TestWithParam<int> { };

} // namespace

TEST_P(StylesGolden, TheCounterPopoverWithASelectedPurpleCounter)
{
    StylesFixture f;
    f.session->setTool(EditorTool::counter);
    f.addSelected(mark(Shape::Counter{{40, 40}, 3}, rgba::purple, 5));
    StylePopover popover(*f.session, f.resources);
    // Needed before drawing, because drawn() fills the ground with the widget's own window colour.
    popover.setPalette(goldenPalette());
    popover.sync();
    expectMatchesGolden(drawn(popover, GetParam()), QStringLiteral("popover-counter@%1x").arg(GetParam()));
}

TEST_P(StylesGolden, TheTextPopoverInACustomColour)
{
    StylesFixture f;
    f.session->setTool(EditorTool::text);
    ToolStyle style = f.session->style();
    style.color = RGBA{0.1, 0.55, 0.45, 1};
    style.textStyle = TextStyle::pill;
    // The changes above were made to a local copy, so the session knows of them only from here on.
    // The popover is created afterwards.
    f.session->setStyle(style);
    StylePopover popover(*f.session, f.resources);
    popover.setPalette(goldenPalette());
    popover.sync();
    expectMatchesGolden(drawn(popover, GetParam()), QStringLiteral("popover-text@%1x").arg(GetParam()));
}

TEST_P(StylesGolden, TheToolbarWithTheArrowChosen)
{
    StylesFixture f;
    f.session->setTool(EditorTool::arrow);
    EditorToolbarController controller(*f.session, f.resources);
    QMainWindow window;
    // Child widgets inherit the palette of their window, so the toolbar gets these colours once it
    // is added.
    window.setPalette(goldenPalette());
    window.addToolBar(controller.toolbar());
    window.setCentralWidget(new QWidget);
    window.resize(900, 200);
    // Laid out as on screen, but where the pointer cannot hover it.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // Waits for the button to become visible before drawing, and ends the test here if it never
    // does.
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return controller.styleButton()->isVisible(); }));
    controller.sync();
    expectMatchesGolden(drawn(*controller.toolbar(), GetParam()), QStringLiteral("toolbar-arrow@%1x").arg(GetParam()));
}

TEST_P(StylesGolden, TheBottomBarWhileAnnotating)
{
    StylesFixture f;
    BottomBar bar(*f.session, EditorActions{});
    bar.setPalette(goldenPalette());
    // The bar has no window to lay it out, so its size is given here. It fixes the size of the
    // picture: 760 × 48 pixels at one pixel a point, 1520 × 96 at two.
    bar.resize(760, 48);
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    // The qualified name calls QWidget's own show, whatever the bar declares under that name.
    bar.QWidget::show();
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return bar.modeSwitch().control()->isVisible(); }));
    expectMatchesGolden(drawn(bar, GetParam()), QStringLiteral("bottombar-marks@%1x").arg(GetParam()));
}

// Runs each test at both scales, with x1 or x2 at the end of its name. GoogleTest allows only
// letters, digits and underscores there, so the @ of the image names cannot be used.
INSTANTIATE_TEST_SUITE_P(Scales, StylesGolden, ::testing::Values(1, 2),
                         [](const auto& info) { return QStringLiteral("x%1").arg(info.param).toStdString(); });
