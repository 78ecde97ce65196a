/*
 * Checks how RedactionEffects makes pixelated or blurred patches with noise over them, and how
 * RedactionDrawing paints those patches or a solid fill. Patches and noise tiles are kept by mark
 * id: an unchanged mark on the same picture object gets its stored patch back, and keepOnly()
 * drops the marks not named. The filter is passed in through the options, so tests can count its
 * calls or make it fail. When it fails, the drawing still has to cover the picture.
 */
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/RedactionDrawing.h"
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The two ids differ only in their last two bytes, which must be enough to give them different
// noise.
const QUuid markId = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid otherId = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC96500"));

QImage checkerboard(int width = 120, int height = 80)
{
    QImage image(width, height, Bitmap::standardFormat);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? Qt::white : QColor(20, 40, 200));
    return image;
}

// Counts the patches the filter makes, or fails them all.
struct CountingFilter {
    int calls = 0;
    bool fail = false;
    // The lambda holds a pointer to this object, so the filter has to outlive the effects built
    // from it and stay in place. Because fail is read at each call, a test can switch it on later.
    // Failed calls are counted too.
    RedactionEffects::Options options()
    {
        return {1, [this](const QImage& base, const QRect& rect, RedactMode mode, const QImage* noise) {
                    ++calls;
                    if (fail)
                        return std::optional<QImage>();
                    return RedactionEffects::filter(base, rect, mode, noise);
                }};
    }
};

Annotation redaction(Rect rect, RedactMode mode, RGBA color = rgba::red)
{
    return {markId, Shape::Redact{rect, mode}, color, 4};
}

} // namespace

TEST(RedactionEffects, CellSizesAndBlurRadiusesHaveTheirFloors)
{
    // In each pair the first rect is small enough to land on the floor, and the second is large
    // enough to rise above it.
    EXPECT_EQ(RedactionEffects::cellSize({30, 20}), 10);
    EXPECT_EQ(RedactionEffects::cellSize({200, 120}), 30);
    EXPECT_EQ(RedactionEffects::blurRadius({40, 40}), 12);
    EXPECT_EQ(RedactionEffects::blurRadius({300, 100}), 20);
}

TEST(RedactionEffects, APatchIsCutToThePicture)
{
    RedactionEffects effects({7, {}});
    const QImage base = checkerboard();
    // Across, 100.5 to 140.5 widens to 100 to 141 and is cut at the picture's width of 120,
    // leaving 20. Down, −10 to 20.2 widens to 21 and is cut at 0, leaving 21.
    const auto patch = effects.patch({100.5, -10, 40, 30.2}, RedactMode::pixelate, markId, base);
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->size(), QSize(20, 21));
    EXPECT_EQ(effects.entry(markId)->rect, QRect(100, 0, 20, 21));
    EXPECT_FALSE(effects.patch({200, 200, 10, 10}, RedactMode::blur, markId, base));
}

TEST(RedactionEffects, PatchesAreKeptWhileMarkAndPictureStayTheSame)
{
    CountingFilter filter;
    RedactionEffects effects(filter.options());
    const QImage base = checkerboard();
    const auto first = effects.patch({10, 10, 40, 30}, RedactMode::pixelate, markId, base);
    const auto again = effects.patch({10, 10, 40, 30}, RedactMode::pixelate, markId, base);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(filter.calls, 1);
    // The same key means that the stored bitmap was returned, not an equal one made again.
    EXPECT_EQ(first->cacheKey(), again->cacheKey());

    // Another mode replaces the entry but keeps the noise.
    const QImage noise = *effects.noiseImage(markId);
    ASSERT_TRUE(effects.patch({10, 10, 40, 30}, RedactMode::blur, markId, base));
    EXPECT_EQ(filter.calls, 2);
    EXPECT_EQ(effects.entry(markId)->mode, RedactMode::blur);
    EXPECT_EQ(effects.noiseImage(markId)->cacheKey(), noise.cacheKey());

    // A new picture object, even with the same pixels, makes every patch anew.
    const QImage copy = base.copy();
    ASSERT_TRUE(effects.patch({10, 10, 40, 30}, RedactMode::blur, markId, copy));
    EXPECT_EQ(filter.calls, 3);
}

TEST(RedactionEffects, BlackoutMakesNoPatchAndNoNoise)
{
    CountingFilter filter;
    RedactionEffects effects(filter.options());
    EXPECT_FALSE(effects.patch({10, 10, 40, 30}, RedactMode::blackout, markId, checkerboard()));
    EXPECT_EQ(filter.calls, 0);
    EXPECT_FALSE(effects.entry(markId));
    EXPECT_EQ(effects.noiseTiles(), 0);
}

TEST(RedactionEffects, KeepOnlyDropsOtherMarks)
{
    RedactionEffects effects({3, {}});
    const QImage base = checkerboard();
    ASSERT_TRUE(effects.patch({0, 0, 20, 20}, RedactMode::pixelate, markId, base));
    ASSERT_TRUE(effects.patch({20, 20, 20, 20}, RedactMode::blur, otherId, base));
    effects.keepOnly({otherId});
    EXPECT_FALSE(effects.entry(markId));
    EXPECT_TRUE(effects.entry(otherId));
    // Each mark had a tile of its own; the dropped mark's tile goes with its patch.
    EXPECT_EQ(effects.noiseTiles(), 1);
}

TEST(RedactionEffects, AFailedFilterStoresNothingAndKeepsTheOldEntry)
{
    CountingFilter filter;
    RedactionEffects effects(filter.options());
    const QImage base = checkerboard();
    ASSERT_TRUE(effects.patch({0, 0, 20, 20}, RedactMode::pixelate, markId, base));
    filter.fail = true;
    // The wider rect needs a new patch. When that fails the caller gets nothing, not the stored
    // patch, which would cover only 20 of the 30 columns.
    EXPECT_FALSE(effects.patch({0, 0, 30, 20}, RedactMode::pixelate, markId, base));
    EXPECT_EQ(effects.entry(markId)->rect, QRect(0, 0, 20, 20));
}

TEST(RedactionEffects, NoiseTilesAreGreyAtAlpha56AndSeeded)
{
    const RedactionEffects seeded({42, {}});
    const QImage tile = *seeded.makeNoise(markId);
    ASSERT_EQ(tile.size(), QSize(256, 256));
    int highest = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const uchar* p = tile.constScanLine(y) + 4 * x;
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[0], p[2]);
            ASSERT_EQ(p[3], 56);
            highest = std::max<int>(highest, p[0]);
        }
    }
    // No grey exceeds the alpha, as premultiplied pixels require: full white at alpha 56 is stored
    // as 56. Reaching it shows that the noise uses the whole range.
    EXPECT_EQ(highest, 56);
    EXPECT_EQ(tile, *RedactionEffects({42, {}}).makeNoise(markId));
    EXPECT_NE(tile, *seeded.makeNoise(otherId));
    // Without a given seed, two objects make different noise even for the same mark.
    EXPECT_NE(*RedactionEffects().makeNoise(markId), *RedactionEffects().makeNoise(markId));
}

TEST(RedactionEffects, TheNoiseHidesThePixelsUnderABlur)
{
    // A flat picture blurs to itself; the noise makes the patch differ from pixel to pixel.
    QImage flat(100, 100, Bitmap::standardFormat);
    flat.fill(QColor(128, 128, 128));
    RedactionEffects effects({5, {}});
    const QImage patch = *effects.patch({0, 0, 100, 100}, RedactMode::blur, markId, flat);
    QSet<int> values;
    // The first byte of each pixel in one row is enough, since the tile is grey; without noise the
    // set would hold a single value.
    for (int x = 0; x < 100; ++x)
        values.insert(patch.constScanLine(50)[4 * x]);
    EXPECT_GT(values.size(), 20);
}

// Runs for the two modes that need a patch; blackout never calls the filter, so it cannot fail
// this way.
class RedactionDrawingTest : public ::testing::TestWithParam<RedactMode> {};

TEST_P(RedactionDrawingTest, AFailedPatchLeavesAnOpaqueFillNeverThePicture)
{
    // Before the fix nothing was drawn, and the picture showed through.
    CountingFilter filter;
    filter.fail = true;
    RedactionEffects effects(filter.options());
    const QImage base = checkerboard();
    QImage out = base.copy();
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&out);
        // The mark's colour is half transparent, but opaque blue is expected below: a fill that
        // kept the alpha would let the picture show through.
        RedactionDrawing::draw(redaction({10, 10, 40, 30}, GetParam(), rgba::blue.withAlpha(0.5)), base, effects,
                               painter);
    }
    EXPECT_EQ(filter.calls, 1);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 50; ++x)
            ASSERT_EQ(out.pixel(x, y), rgba::blue.color().rgba()) << x << "," << y;
    // The fill ends at the rect, and the pixel diagonally outside its corner is untouched.
    EXPECT_EQ(out.pixelColor(9, 9), base.pixelColor(9, 9));
}

// The last argument names each run after its mode, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Modes, RedactionDrawingTest, ::testing::Values(RedactMode::pixelate, RedactMode::blur),
                         [](const auto& info) { return info.param == RedactMode::blur ? "blur" : "pixelate"; });

TEST(RedactionDrawing, PatchesAreTintedAndBlackoutIsFilled)
{
    RedactionEffects effects({9, {}});
    const QImage base = checkerboard();
    QImage out = base.copy();
    {
        QPainter painter(&out);
        RedactionDrawing::draw(redaction({0, 0, 40, 40}, RedactMode::pixelate, rgba::black), base, effects, painter);
        RedactionDrawing::draw({otherId, Shape::Redact{{60, 0, 20, 20}, RedactMode::blackout}, rgba::green, 4}, base,
                               effects, painter);
    }
    // Under a black tint at 0.35 the patch is at most 65 % as bright as it was.
    const QImage patch = effects.entry(markId)->image;
    for (int y = 0; y < 40; y += 7) {
        for (int x = 0; x < 40; x += 7) {
            const QColor p = patch.pixelColor(x, y);
            // Black at 0.35 leaves 1 − 0.35 = 0.65 of each channel: a red of 200 becomes 130. The
            // tolerance allows for rounding.
            EXPECT_NEAR(out.pixelColor(x, y).red(), p.red() * 0.65, 1.5);
        }
    }
    EXPECT_EQ(out.pixel(70, 10), rgba::green.color().rgba());
    // Only the pixelated mark has a noise tile; the blackout added none.
    EXPECT_EQ(effects.noiseTiles(), 1);
}
