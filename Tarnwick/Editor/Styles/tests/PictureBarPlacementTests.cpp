// Where the window puts the picture bar.
#include "Tarnwick/Editor/Styles/PictureBars/PictureBarPlacement.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(PictureBarPlacement, AboveTheSelectionElseBelowElseAtTheTopAndAlwaysInside)
{
    const QRect view(0, 50, 800, 600); // top 50, bottom edge 650
    const QSize bar(200, 32);
    struct Case {
        const char* name;
        bool picture;
        bool withoutSelection;
        std::optional<QRectF> selection;
        std::optional<QRect> frame;
    };
    // The bar is centred on the selection with a gap of 8: 350 - 100 = 250 across and 300 - 8 - 32
    // = 260 down. A selection top of 98 leaves exactly 58, which is 8 inside the view; 97 would
    // give 57, so the bar goes below, at 97 + 100 + 8 = 205.
    const Case cases[] = {
        {"marks mode", false, true, QRectF(300, 300, 100, 100), std::nullopt},
        {"nothing selected, nothing to show", true, false, std::nullopt, std::nullopt},
        {"nothing selected, text or eraser", true, true, std::nullopt, QRect(300, 58, 200, 32)},
        {"room above", true, false, QRectF(300, 300, 100, 100), QRect(250, 260, 200, 32)},
        {"exactly 8 left above", true, false, QRectF(300, 98, 100, 100), QRect(250, 58, 200, 32)},
        {"too close to the top: below", true, false, QRectF(300, 97, 100, 100), QRect(250, 205, 200, 32)},
        {"half points round to whole", true, false, QRectF(300.5, 300.4, 100, 100), QRect(251, 260, 200, 32)},
        {"near the left edge: kept 8 inside", true, false, QRectF(0, 300, 20, 20), QRect(8, 260, 200, 32)},
        {"near the right edge", true, false, QRectF(780, 300, 20, 20), QRect(592, 260, 200, 32)},
        {"selection past the bottom", true, false, QRectF(300, 700, 50, 500), QRect(225, 610, 200, 32)},
        {"selection filling the view", true, false, QRectF(-100, 0, 1000, 1000), QRect(300, 610, 200, 32)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The result is kept 8 inside the view, so the right limit is 800 - 8 - 200 = 592 and the
        // lower one 650 - 8 - 32 = 610, even when the bar then covers the selection. An empty
        // frame means no bar.
        const auto frame = positionPictureBar({each.picture, each.withoutSelection, each.selection, view, bar});
        EXPECT_EQ(frame, each.frame);
    }
}
