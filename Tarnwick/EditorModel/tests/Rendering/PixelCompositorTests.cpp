#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/PixelCompositor.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

QUuid editId(int n)
{
    return QUuid(0x1000u + uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// Four quadrants: red, green, blue, white.
QImage quadrants(QSize size = {40, 40})
{
    QImage image(size, Bitmap::standardFormat);
    image.setColorSpace(QColorSpace::SRgb);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= size.width() / 2;
            const bool bottom = y >= size.height() / 2;
            image.setPixelColor(x, y, bottom ? (right ? Qt::white : Qt::blue) : (right ? Qt::green : Qt::red));
        }
    }
    return image;
}

PixelEdit fill(int n, Rect rect, RGBA color)
{
    return {editId(n), PixelEdit::Fill{rect, color}};
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(PixelCompositor, WithoutVisibleEditsThePictureItselfComesBack)
{
    PixelCompositor compositor;
    const QImage base = quadrants();
    EXPECT_EQ(compositor.picture(base, {}, {}).cacheKey(), base.cacheKey());
    const QList<PixelEdit> edits{fill(1, {0, 0, 10, 10}, rgba::black)};
    EXPECT_NE(compositor.picture(base, edits, {}).cacheKey(), base.cacheKey());
    EXPECT_EQ(compositor.picture(base, edits, {editId(1)}).cacheKey(), base.cacheKey());
}

TEST(PixelCompositor, ATransparentFillClearsItsPixels)
{
    PixelCompositor compositor;
    const QImage out = compositor.picture(quadrants(), {fill(1, {5.5, 5, 10, 10}, rgba::black.withAlpha(0))}, {});
    EXPECT_EQ(out.pixelColor(5, 5).alpha(), 0) << "the rect is made integral";
    EXPECT_EQ(out.pixelColor(15, 14).alpha(), 0);
    EXPECT_EQ(out.pixelColor(16, 5), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(4, 5), QColor(Qt::red));
}

TEST(PixelCompositor, BrushStrokesHaveHardEdges)
{
    PixelCompositor compositor;
    const QImage base = quadrants();
    const QImage out = compositor.picture(
        base, {{editId(1), PixelEdit::Brush{{{3, 3}, {35, 30}, {10, 36}}, 5, rgba::black.withAlpha(0.5)}}}, {});
    int stroked = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QColor c = out.pixelColor(x, y);
            if (c == base.pixelColor(x, y))
                continue;
            // The brush's colour replaced the pixel outright: no blend with what lay beneath.
            ASSERT_EQ(c.alpha(), 128) << x << "," << y;
            ASSERT_EQ(c.red(), 0);
            ++stroked;
        }
    }
    EXPECT_GT(stroked, 200);
    const QImage dot =
        PixelCompositor().picture(base, {{editId(2), PixelEdit::Brush{{{20, 20}}, 6, rgba::black}}}, {});
    EXPECT_EQ(dot.pixelColor(20, 20), QColor(Qt::black)) << "one point leaves a round dot";
    EXPECT_EQ(PixelCompositor().picture(base, {{editId(3), PixelEdit::Brush{{}, 6, rgba::black}}}, {}), base);
}

TEST(PixelCompositor, APieceHalfOutsideMovesOnlyItsInsidePart)
{
    // Source (−10, 0, 20, 20): only (0, 0, 10, 20) is inside; placed at origin (20, 20) it
    // keeps its offset of 10 from the origin.
    PixelCompositor compositor;
    const QImage out = compositor.picture(quadrants(), {{editId(1), PixelEdit::Piece{{-10, 0, 20, 20}, {20, 20}, {}}}},
                                          {});
    EXPECT_EQ(out.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(39, 39), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(29, 25), QColor(Qt::white)) << "the part outside moved nothing";
    EXPECT_EQ(out.pixelColor(5, 5), QColor(Qt::red)) << "copied: the source stays";
}

TEST(PixelCompositor, AMovedPieceFillsItsHoleFirst)
{
    // Moved 5 to the right over its own source: the moved pixels lie on top of the filled hole.
    PixelCompositor compositor;
    const QImage out = compositor.picture(
        quadrants(), {{editId(1), PixelEdit::Piece{{0, 0, 20, 20}, {5, 0}, RGBA{1, 1, 0, 1}}}}, {});
    EXPECT_EQ(out.pixelColor(2, 10), QColor(Qt::yellow));
    EXPECT_EQ(out.pixelColor(6, 10), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(24, 10), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(25, 10), QColor(Qt::green));
}

TEST(PixelCompositor, ImageEditsAreDecodedOnceAndDrawnScaled)
{
    QImage stamp(2, 2, QImage::Format_ARGB32);
    stamp.fill(Qt::magenta);
    PixelCompositor compositor;
    const QList<PixelEdit> edits{
        {editId(1), PixelEdit::Image{png(stamp), {10, 10, 10, 10}}},
        {editId(2), PixelEdit::Image{QByteArray("not a png"), {0, 0, 40, 40}}},
    };
    const QImage out = compositor.picture(quadrants(), edits, {});
    EXPECT_EQ(out.pixelColor(15, 15), QColor(Qt::magenta));
    EXPECT_EQ(out.pixelColor(25, 25), QColor(Qt::white)) << "an undecodable PNG draws nothing";
    EXPECT_EQ(compositor.decodedImages(), 1);
    compositor.picture(quadrants(), edits, {editId(1)});
    EXPECT_EQ(compositor.decodedImages(), 0) << "pruned to the visible edits";
}

TEST(PixelCompositor, WhileOnlyTheLastEditChangesTheOthersAreNotDrawnAgain)
{
    PixelCompositor compositor;
    const QImage base = quadrants();
    QList<PixelEdit> edits{fill(1, {0, 0, 10, 10}, rgba::black), fill(2, {10, 10, 5, 5}, rgba::yellow)};
    const QImage first = compositor.picture(base, edits, {});
    EXPECT_EQ(compositor.picture(base, edits, {}).cacheKey(), first.cacheKey()) << "unchanged: the last result";
    EXPECT_FALSE(compositor.prefix());

    // A drag of the last edit: from the first move on, the head is kept.
    edits[1] = fill(2, {12, 12, 5, 5}, rgba::yellow);
    compositor.picture(base, edits, {});
    ASSERT_TRUE(compositor.prefix());
    const qint64 head = compositor.prefix()->image.cacheKey();
    edits[1] = fill(2, {14, 14, 5, 5}, rgba::yellow);
    const QImage dragged = compositor.picture(base, edits, {});
    EXPECT_EQ(compositor.prefix()->image.cacheKey(), head);
    EXPECT_EQ(dragged, *PixelCompositor().apply(edits, base));

    // Any other change computes everything afresh.
    edits[0] = fill(1, {0, 0, 20, 10}, rgba::black);
    const QImage changed = compositor.picture(base, edits, {});
    EXPECT_FALSE(compositor.prefix());
    EXPECT_EQ(changed, *PixelCompositor().apply(edits, base));
    EXPECT_EQ(changed.pixelColor(15, 5), QColor(Qt::black));
}

TEST(PixelCompositor, ANewPictureObjectIsNeverMistakenForTheOld)
{
    PixelCompositor compositor;
    const QList<PixelEdit> edits{fill(1, {0, 0, 10, 10}, rgba::black)};
    const QImage a = quadrants();
    const QImage fromA = compositor.picture(a, edits, {});
    QImage b = quadrants();
    b.fill(Qt::cyan);
    EXPECT_EQ(compositor.picture(b, edits, {}).pixelColor(30, 30), QColor(Qt::cyan));
    EXPECT_EQ(fromA.pixelColor(30, 30), QColor(Qt::white));
}

TEST(PixelCompositor, TextEditsAreDrawn)
{
    const PixelText text({2, 2}, QStringLiteral("Hi"), 24, 2, PixelText::Weight::bold, rgba::black,
                         PixelText::Alignment::left);
    const QImage out = PixelCompositor().picture(quadrants({80, 40}), {{editId(1), text}}, {});
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            dark += out.pixelColor(x, y).value() < 60;
    EXPECT_GT(dark, 30);
}
