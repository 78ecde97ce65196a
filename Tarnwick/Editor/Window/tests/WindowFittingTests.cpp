#include "Tarnwick/Editor/Window/EditorWindow.h"
#include "Tarnwick/Editor/Window/WindowFitting.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

TEST(WindowFitting, APictureOpensWholeAtNoMoreThanActualSize)
{
    const struct {
        QSizeF canvas;
        QRectF visible;
        double required;
        double magnification;
        QSize content;
    } cases[] = {
        // Too large: the largest magnification that fits the frame less 40 points a side.
        {{1600, 1000}, {0, 0, 1440, 875}, 900, 0.675, {1100, 795}},
        // Small: at 100 %, as wide as the toolbar needs and at least the minimum height.
        {{600, 400}, {0, 0, 1440, 875}, 900, 1, {900, 520}},
        {{100, 50}, {0, 0, 1440, 875}, 700, 1, {700, 360}},
        // A screen narrower than the toolbar: the screen's width.
        {{100, 50}, {0, 0, 640, 480}, 900, 1, {640, 360}},
    };
    for (const auto& c : cases) {
        const WindowFitting::Opening opening = WindowFitting::opening(c.canvas, c.visible, c.required);
        EXPECT_DOUBLE_EQ(opening.magnification, c.magnification);
        EXPECT_EQ(opening.contentSize, c.content);
    }
}

TEST(WindowFitting, ZoomCommandsStayWithinTheirLimits)
{
    EXPECT_DOUBLE_EQ(WindowFitting::zoomedIn(7), 8);
    EXPECT_DOUBLE_EQ(WindowFitting::zoomedIn(2), 2.5);
    EXPECT_DOUBLE_EQ(WindowFitting::zoomedOut(0.06), 0.05);
    EXPECT_DOUBLE_EQ(WindowFitting::zoomedOut(1), 0.8);
    // The bottom bar's button: about 100 % fits, anything else goes to 100 %.
    EXPECT_DOUBLE_EQ(WindowFitting::toggled(1.005, 0.4), 0.4);
    EXPECT_DOUBLE_EQ(WindowFitting::toggled(1.02, 0.4), 1);
    EXPECT_DOUBLE_EQ(WindowFitting::toggled(0.4, 0.4), 1);
    EXPECT_DOUBLE_EQ(WindowFitting::fitting({820, 620}, {1640, 620}), 0.5);
    EXPECT_DOUBLE_EQ(WindowFitting::fitting({820, 620}, {0, 0}), 1);
}

TEST(WindowFitting, AWindowGrowsOnTheSideWhereTheCanvasGrew)
{
    const QRect visible(0, 0, 1440, 875);
    // A mark dragged 100 pixels past the left edge: the left edge moves, the right stays.
    const auto left = WindowFitting::grown(QRect(300, 100, 820, 700), Rect{0, 0, 800, 600}, Rect{-100, 0, 900, 600}, 1,
                                           QSizeF(820, 620), visible);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, QRect(200, 100, 920, 700));
    // Past the bottom: the bottom edge moves down.
    const auto bottom = WindowFitting::grown(QRect(300, 100, 820, 700), Rect{0, 0, 800, 600}, Rect{0, 0, 800, 650}, 1,
                                             QSizeF(820, 620), visible);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(*bottom, QRect(300, 100, 820, 750));
    // Still room in the clip area, or no change: no growth, never a shrink.
    EXPECT_FALSE(WindowFitting::grown(QRect(300, 100, 820, 700), Rect{0, 0, 800, 600}, Rect{0, 0, 700, 500}, 1,
                                      QSizeF(820, 620), visible));
    EXPECT_FALSE(WindowFitting::grown(QRect(300, 100, 820, 700), Rect{0, 0, 800, 600}, Rect{0, 0, 800, 600}, 1,
                                      QSizeF(820, 620), visible));
    // Kept on the screen, cut to it.
    const auto huge = WindowFitting::grown(QRect(1000, 100, 820, 700), Rect{0, 0, 800, 600},
                                           Rect{0, 0, 3000, 600}, 1, QSizeF(820, 620), visible);
    ASSERT_TRUE(huge);
    EXPECT_EQ(*huge, QRect(0, 100, 1440, 700));
}

TEST(WindowFitting, AnExportedProjectIsNamedAfterTheCapture)
{
    const struct {
        const char* suggested;
        const char* offered;
    } cases[] = {
        {"Plan.final.png", "Plan.final.shot"},
        {"a.b..c.png", "a.b.c.shot"},
        {"Screenshot.png", "Screenshot.shot"},
        {".png", "Screenshot.shot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorWindow::projectFileName(QString::fromUtf8(c.suggested)), QString::fromUtf8(c.offered)) << c.suggested;
}

} // namespace
