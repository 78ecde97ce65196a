/*
 * Checks how Screens matches the X11 displays, known by id, with Qt's screens. The first test
 * feeds plain lists to the static indexOf(), so it needs no particular monitors. The other two use
 * the running desktop: one reads its real displays, the other pairs the real primary screen with
 * an invented display that has no screen and checks the fallback to the screen under the mouse.
 */
#include "Tarnwick/SharedUI/Screens.h"

#include "KestrinKit/KestrinSystem/ScreenLookup.h"

#include "Tarnwick/Platform/X11/DisplayProviding.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/OwnScreen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

// The string is the full name of the test below that sets the cursor, so the two have to be
// renamed together.
BRACKWEN_MOVES_THE_POINTER("ScreensTest.AnIdWithoutScreenFallsBackToTheScreenUnderTheMouse");

using namespace tarnwick;

namespace {

// Stands in for the X11 provider with a list chosen by the test. It reports no cursor location, so
// an answer about the mouse cannot come from here.
class FixedDisplays : public DisplayProviding {
public:
    explicit FixedDisplays(QList<DisplayInfo> displays) : m_displays(std::move(displays)) { }
    QList<DisplayInfo> displays() const override { return m_displays; }
    CoordinateSpace coordinateSpace() const override { return {}; }
    std::optional<GlobalPoint> cursorLocation() const override { return std::nullopt; }

private:
    QList<DisplayInfo> m_displays;
};

DisplayInfo display(quint32 id, double x, double y, double width, double height, double scale = 1)
{
    return DisplayInfo{id, GlobalRect(x, y, width, height), scale, 0};
}

} // namespace

TEST(ScreensTest, DisplaysFindTheScreenThatShowsThem)
{
    const struct {
        QList<DisplayInfo> displays;
        QList<QRect> screens;
        QPoint primaryOrigin;
        quint32 id;
        std::optional<qsizetype> expected;
        const char* what;
    } cases[] = {
        {{display(10, 0, 0, 1920, 1080), display(20, 1920, 0, 1280, 1024)},
         {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)},
         {},
         20,
         1,
         "side by side"},
        {{display(10, 0, 0, 1920, 1080), display(20, -1280, 0, 1280, 1024)},
         {QRect(1280, 0, 1920, 1080), QRect(0, 0, 1280, 1024)},
         {1280, 0},
         20,
         1,
         "primary right of the other: global origin is the primary's corner"},
        {{display(10, 0, 0, 1920, 1080), display(20, -1280, 0, 1280, 1024)},
         {QRect(1280, 0, 1920, 1080), QRect(0, 0, 1280, 1024)},
         {1280, 0},
         10,
         0,
         "the primary itself"},
        {{display(10, 0, 0, 2560.0 / 1.5, 1440.0 / 1.5, 1.5)}, {QRect(0, 0, 1707, 960)}, {}, 10, 0, "fractional size"},
        {{display(10, 0, 0, 1920, 1080), display(20, 0, 0, 1920, 1080)},
         {QRect(0, 0, 1920, 1080)},
         {},
         20,
         0,
         "mirrored: the first screen showing it"},
        {{display(10, 0, 0, 1920, 1080)}, {QRect(0, 0, 1920, 1080)}, {}, 30, std::nullopt, "unknown id"},
        {{display(10, 0, 0, 1920, 1080), display(20, 1920, 0, 1280, 1024)},
         {QRect(0, 0, 1920, 1080)},
         {},
         20,
         std::nullopt,
         "a display Qt has no screen for"},
    };
    // Global coordinates start at the primary screen's corner, Qt's may not. With the primary at
    // Qt (1280, 0), the display at global x = -1280 is looked for at -1280 + 1280 = 0 and matches
    // the second screen, index 1. Sizes need some tolerance: 2560 / 1.5 = 1706.67, while Qt
    // reports 1707.
    for (const auto& c : cases)
        EXPECT_EQ(Screens::indexOf(c.id, c.displays, c.screens, c.primaryOrigin), c.expected) << c.what;
}

TEST(ScreensTest, LiveDisplaysMatchQtsScreens)
{
    XcbConnection x;
    ASSERT_FALSE(x.connectionError());
    const LiveDisplayProvider provider(x);
    const QList<DisplayInfo> displays = provider.displays();
    ASSERT_FALSE(displays.isEmpty());
    const Screens screens(provider);
    // Relies on the provider listing the primary display first.
    EXPECT_EQ(screens.with(displays.first().id), QGuiApplication::primaryScreen());
    EXPECT_EQ(screens.visibleFrame(displays.first().id),
              Screens::global(QGuiApplication::primaryScreen()->availableGeometry()));
}

TEST(ScreensTest, AnIdWithoutScreenFallsBackToTheScreenUnderTheMouse)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const GlobalRect primaryFrame = Screens::global(primary->geometry());
    // Display 10 copies the primary screen's rectangle and must be found. Display 20 starts at its
    // right edge; the test expects no Qt screen to match it. 99 is not listed at all.
    const FixedDisplays displays({display(10, primaryFrame.minX(), primaryFrame.minY(), primaryFrame.width(),
                                          primaryFrame.height()),
                                  display(20, primaryFrame.maxX(), 0, 800, 600)});
    const Screens screens(displays);
    EXPECT_EQ(screens.with(std::nullopt), nullptr);
    EXPECT_EQ(screens.with(20), nullptr);
    EXPECT_EQ(screens.with(99), nullptr);
    EXPECT_EQ(screens.with(10), primary);

    QCursor::setPos(primary, primary->geometry().center());
    // The fallback has a known answer only once the pointer has really arrived on the primary
    // screen, so the test stops here otherwise.
    ASSERT_EQ(kestrin::ScreenLookup::underMouse(), primary);
    const GlobalRect available = Screens::global(primary->availableGeometry());
    // Two empty rectangles would compare equal below and prove nothing.
    EXPECT_GT(available.width(), 0);
    EXPECT_EQ(screens.visibleFrame(20), available);
    EXPECT_EQ(screens.visibleFrame(std::nullopt), available);
}
