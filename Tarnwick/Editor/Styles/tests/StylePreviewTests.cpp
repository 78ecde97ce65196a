// The preview pictures of the style grids and their cache.
#include "Tarnwick/Editor/Styles/Previews/StylePreview.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Whether the preview has ink at a point of its pixel canvas.
bool inked(const QImage& image, int x, int y)
{
    // Counts as ink only above half opacity, so faint antialiased pixels beside a line do not pass
    // as drawn.
    return qAlpha(image.pixel(x, y)) > 128;
}

} // namespace

TEST(StylePreview, APreviewIsTheRenderersPictureAtTwoPixelsAPoint)
{
    StylePreview previews;
    const QImage image = previews.line(LineStyle::solid, EditorTool::arrow, rgba::blue);
    ASSERT_FALSE(image.isNull());
    // The canvas is 64 × 28 points, and two pixels a point make it 128 × 56. The size in points
    // comes out right only if the image carries its device pixel ratio.
    EXPECT_EQ(image.size(), QSize(128, 56));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(64, 28));
    // The arrow runs from (14, 46) to (112, 12): its middle is drawn, a far corner is not.
    EXPECT_TRUE(inked(image, 63, 29));
    EXPECT_FALSE(inked(image, 120, 50));
    // The midpoint of (14, 46) and (112, 12) is (63, 29), so this pixel lies on the centre of the
    // stroke and shows its colour unblended.
    const QRgb middle = image.pixel(63, 29);
    EXPECT_GT(qBlue(middle), 200) << "drawn in the given colour";
    EXPECT_LT(qRed(middle), 40);
}

TEST(StylePreview, TheRectangleIsOutlinedForEveryToolButTheFilledOne)
{
    StylePreview previews;
    // The centre of the rectangle at (22, 10), 84 × 36.
    EXPECT_TRUE(inked(previews.line(LineStyle::solid, EditorTool::filledRectangle, rgba::red), 64, 28));
    for (const EditorTool tool : {EditorTool::rectangle, EditorTool::select, EditorTool::highlighter,
                                  EditorTool::redact, EditorTool::spotlight, EditorTool::magnifier, EditorTool::crop}) {
        const QImage image = previews.line(LineStyle::solid, tool, rgba::red);
        EXPECT_FALSE(inked(image, 64, 28)) << rawValue(tool).toStdString();
        // The left edge at x 22, halfway down at 10 + 36 / 2 = 28. Without this check an empty
        // picture would also pass as outlined.
        EXPECT_TRUE(inked(image, 22, 28)) << rawValue(tool).toStdString() << ": the left edge";
    }
}

TEST(StylePreview, TheSameRequestComesFromTheCacheAndPencilLinesComeOutTheSameAfterItEmptied)
{
    StylePreview previews;
    const QImage first = previews.line(LineStyle::pencil, EditorTool::pencil, rgba::green);
    const QImage again = previews.line(LineStyle::pencil, EditorTool::pencil, rgba::green);
    // Copies of a QImage that share their data have the same cache key, so equality here proves
    // that nothing was drawn a second time, which comparing pixels could not show.
    EXPECT_EQ(first.cacheKey(), again.cacheKey()) << "the cached picture itself";
    EXPECT_EQ(previews.cached(), 1);

    // A new cache renders it afresh: the hand-drawn wobble is seeded, so it is the same.
    StylePreview fresh;
    const QImage redrawn = fresh.line(LineStyle::pencil, EditorTool::pencil, rgba::green);
    // Different keys show that this picture was drawn separately, so the pixel comparison that
    // follows really compares two renderings.
    EXPECT_NE(first.cacheKey(), redrawn.cacheKey());
    EXPECT_EQ(first, redrawn);
}

TEST(StylePreview, TheNinetySeventhPictureEmptiesTheCacheBeforeItIsStored)
{
    StylePreview previews;
    // The reds run from 0 to 0.95 in steps of 0.01, so each request has a colour of its own and
    // adds an entry until the cache is exactly full.
    for (int i = 0; i < StylePreview::cacheLimit; ++i)
        previews.pointer(PointerKind::arrow, RGBA{i / 100.0, 0, 0, 1});
    EXPECT_EQ(previews.cached(), 96);
    // Blue is not among the stored colours, so this request has to be drawn. Emptying before
    // storing leaves one picture; the opposite order would leave none.
    previews.pointer(PointerKind::arrow, RGBA{0, 0, 1, 1});
    EXPECT_EQ(previews.cached(), 1);
}

TEST(StylePreview, ColoursShareAKeyOnlyWhenAllFourComponentsAreEqual)
{
    EXPECT_EQ(StylePreview::colorKey(rgba::red), StylePreview::colorKey(RGBA{1, 0.231, 0.188, 1}));
    // An alpha of 0.999 rounds to 255 in eight bits, the same as 1, so the key has to be made from
    // the unrounded components.
    EXPECT_NE(StylePreview::colorKey(rgba::red), StylePreview::colorKey(rgba::red.withAlpha(0.999)));
    // Too close for 8-bit channels to tell apart.
    EXPECT_NE(StylePreview::colorKey(RGBA{0.5, 0, 0, 1}), StylePreview::colorKey(RGBA{0.5001, 0, 0, 1}));
    StylePreview previews;
    previews.text(TextStyle::pill, RGBA{0.5, 0, 0, 1});
    previews.text(TextStyle::pill, RGBA{0.5001, 0, 0, 1});
    // Two entries show that the close colours are kept apart in the cache itself, not only by the
    // key function.
    EXPECT_EQ(previews.cached(), 2);
}

TEST(StylePreview, TheTextPreviewIsCentredOnTheCanvas)
{
    for (const TextStyle style : {TextStyle::background, TextStyle::plain}) {
        const Annotation mark = StylePreview::textMark(style, rgba::black);
        const auto* text = mark.shape.as<Shape::Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->fontSize, 30);
        const QImage image = StylePreview::render({mark});
        // Starts as an empty range, with left past the last column and right before the first. A
        // picture without ink leaves it so, and the assertion after the loops fails.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        // Half of the 128 pixel width is 64. Ink from column 20 to 107, for example, has its
        // middle at 63.5, well within the three pixels allowed.
        EXPECT_NEAR((left + right) / 2.0, 64, 3) << rawValue(style).toStdString();
    }
}
