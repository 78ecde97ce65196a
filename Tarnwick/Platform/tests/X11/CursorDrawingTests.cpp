/*
 * Draws plain red cursors into white snapshots and checks which pixels turn red, so a wrong
 * offset, scale or hot spot shows up as a shifted or resized rectangle. Each test calls
 * CursorDrawing::drawn with the snapshot, the area it shows in root pixels and the cursor, then
 * measures the returned image with cursorPixels. A pointer outside the area must give no image at
 * all.
 */
#include "Tarnwick/Platform/X11/CursorDrawing.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Where the cursor's opaque pixels landed in the result.
QRect cursorPixels(const QImage& image)
{
    // A null rectangle united with another gives the other one, so the first red pixel starts the
    // box and an image without red returns a null rectangle.
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

} // namespace

TEST(CursorDrawingTest, HotSpotLandsOnThePointersPixel)
{
    // A HiDPI display of 1512 × 982 points: the pointer at (100, 50) points is root pixel
    // (200, 100); an arrow of 17 × 23 points with its hot spot at (4, 4) comes at twice that.
    QImage arrow(34, 46, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(qRgb(255, 0, 0));
    const CursorDrawing::Cursor cursor{arrow, QPoint(8, 8), QPoint(200, 100)};
    QImage snapshot(3024, 1964, QImage::Format_RGBA8888_Premultiplied);
    snapshot.fill(Qt::white);

    const auto drawn = CursorDrawing::drawn(snapshot, QRect(0, 0, 3024, 1964), cursor);
    ASSERT_TRUE(drawn);
    // The corner is the pointer less the hot spot: 200 - 8 = 192 and 100 - 8 = 92.
    EXPECT_EQ(cursorPixels(*drawn), QRect(192, 92, 34, 46));
    EXPECT_EQ(snapshot.pixel(192, 92), qRgb(255, 255, 255)) << "the snapshot given stays as it was";
}

TEST(CursorDrawingTest, AreaOffsetAndRedrawnSnapshotsMapTheCursor)
{
    QImage arrow(4, 4, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(qRgb(255, 0, 0));
    struct Case {
        const char* name;
        QSize snapshot;
        QRect area;
        QPoint pointer;
        std::optional<QRect> expected;
    };
    // Second monitor: (1950 - 1920 - 1, 20 - 2) = (29, 18). Half size: (41 - 1, 22 - 2) = (40, 20)
    // halves to (20, 10), and the 4 pixel cursor to 2. An area 100 wide from 0 ends at pixel 99,
    // so a pointer at x 100 is already outside.
    const Case cases[] = {
        {"second monitor", {100, 100}, {1920, 0, 100, 100}, {1950, 20}, QRect(29, 18, 4, 4)},
        {"snapshot at half the area's size", {50, 50}, {0, 0, 100, 100}, {41, 22}, QRect(20, 10, 2, 2)},
        {"pointer left of the area", {100, 100}, {1920, 0, 100, 100}, {1919, 20}, std::nullopt},
        {"pointer on the area's far edge", {100, 100}, {0, 0, 100, 100}, {100, 50}, std::nullopt},
    };
    for (const Case& c : cases) {
        QImage snapshot(c.snapshot, QImage::Format_RGBA8888_Premultiplied);
        snapshot.fill(Qt::white);
        const auto drawn = CursorDrawing::drawn(snapshot, c.area, {arrow, QPoint(1, 2), c.pointer});
        ASSERT_EQ(drawn.has_value(), c.expected.has_value()) << c.name;
        if (drawn) {
            EXPECT_EQ(cursorPixels(*drawn), *c.expected) << c.name;
        }
    }
}
