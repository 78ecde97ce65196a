/*
 * Checks which pixels PixelCompositor makes from a base picture, a list of edits and a set of
 * hidden edit ids, and how much work it saves between calls. Small synthetic pictures go through
 * picture(), and the results are compared pixel by pixel, by QImage cache key, or with apply() on
 * a new compositor, which has nothing kept from earlier calls. Equal cache keys mean the same
 * shared bitmap, so they stand for "not drawn again". The tests of reuse depend on the order of
 * calls on one compositor, since each picture is the starting point for the next.
 */
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/PixelCompositor.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The same n gives the same id, so an edit rebuilt with new values still carries its old identity,
// and a hidden set can name it.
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
            // The split is by integer division: at width 40 the right half starts at column 20,
            // and at an odd width it gets the extra column.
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
    // QBuffer writes straight into the byte array, so the PNG is complete once save() returns and
    // needs no close first.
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
    // Equal keys prove more than equal pixels: the base is handed back without a copy or a
    // conversion.
    EXPECT_EQ(compositor.picture(base, {}, {}).cacheKey(), base.cacheKey());
    const QList<PixelEdit> edits{fill(1, {0, 0, 10, 10}, rgba::black)};
    EXPECT_NE(compositor.picture(base, edits, {}).cacheKey(), base.cacheKey());
    // With its only edit hidden, the list counts as empty.
    EXPECT_EQ(compositor.picture(base, edits, {editId(1)}).cacheKey(), base.cacheKey());
}

TEST(PixelCompositor, ATransparentFillClearsItsPixels)
{
    PixelCompositor compositor;
    // The rect spans x 5.5 to 15.5 and is widened to columns 5 to 15; rows are 5 to 14. So (15,
    // 14) is the last pixel cleared, while columns 4 and 16 stay red. The fill has to replace
    // pixels, because blending a colour of alpha 0 would change nothing.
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
    // Each pixel that differs from the opaque base must have exactly the stroke's alpha, 0.5 × 255
    // = 127.5 rounded to 128. A smoothed edge would give other values. The count is needed because
    // a stroke that drew nothing would pass the loop.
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
    // New compositors are used from here on, so nothing kept from the stroke above can influence
    // the result.
    const QImage dot =
        PixelCompositor().picture(base, {{editId(2), PixelEdit::Brush{{{20, 20}}, 6, rgba::black}}}, {});
    EXPECT_EQ(dot.pixelColor(20, 20), QColor(Qt::black)) << "one point leaves a round dot";
    // Edits are drawn in the compositor's own format; the pixels are the picture's.
    EXPECT_EQ(PixelCompositor().picture(base, {{editId(3), PixelEdit::Brush{{}, 6, rgba::black}}}, {}),
              base.convertToFormat(PixelCompositor::drawingFormat));
}

TEST(PixelCompositor, APieceHalfOutsideMovesOnlyItsInsidePart)
{
    // Source (−10, 0, 20, 20): only (0, 0, 10, 20) is inside; placed at origin (20, 20) it
    // keeps its offset of 10 from the origin.
    PixelCompositor compositor;
    // The 10 × 20 red part lands on columns 30 to 39 and rows 20 to 39, inside the white quadrant.
    // The empty last member means that no hole is filled.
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
    // The red source covers columns 0 to 19 and lands on 5 to 24, so yellow remains only in
    // columns 0 to 4. The source has to be read before the hole is filled, or yellow would be
    // moved; filling the hole last would paint over the moved pixels at column 6.
    const QImage out = compositor.picture(
        quadrants(), {{editId(1), PixelEdit::Piece{{0, 0, 20, 20}, {5, 0}, RGBA{1, 1, 0, 1}}}}, {});
    EXPECT_EQ(out.pixelColor(2, 10), QColor(Qt::yellow));
    EXPECT_EQ(out.pixelColor(6, 10), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(24, 10), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(25, 10), QColor(Qt::green));
}

TEST(PixelCompositor, ImageEditsAreDecodedOnceAndDrawnScaled)
{
    // The 2 × 2 stamp is stretched to 10 × 10, so (15, 15) is magenta only if the image is scaled
    // to its rect.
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
    // Two image edits but one decoded image: the failed one is not counted.
    EXPECT_EQ(compositor.decodedImages(), 1);
    // Hiding the first edit leaves only the undecodable one visible, so the count falls to 0.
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
    // Repeating a call needs no separate head; one is kept only once the last edit changes by
    // itself.
    EXPECT_FALSE(compositor.prefix());

    // A drag of the last edit: from the first move on, the head is kept.
    edits[1] = fill(2, {12, 12, 5, 5}, rgba::yellow);
    compositor.picture(base, edits, {});
    ASSERT_TRUE(compositor.prefix());
    // The head is the base with all edits but the last drawn on it. Its key must survive the next
    // move, which shows that edit 1 was not drawn again.
    const qint64 head = compositor.prefix()->image.cacheKey();
    edits[1] = fill(2, {14, 14, 5, 5}, rgba::yellow);
    const QImage dragged = compositor.picture(base, edits, {});
    EXPECT_EQ(compositor.prefix()->image.cacheKey(), head);
    // Reuse must not change the outcome, so the result is compared with a full compose by a new
    // compositor.
    EXPECT_EQ(dragged, *PixelCompositor().apply(edits, base));

    // Any other change computes everything afresh.
    edits[0] = fill(1, {0, 0, 20, 10}, rgba::black);
    // Edit 1 is part of the kept head, so changing it makes that head invalid. Pixel (15, 5) lies
    // outside the old 10-wide fill but inside the new 20-wide one, so a stale head would show red
    // there.
    const QImage changed = compositor.picture(base, edits, {});
    EXPECT_FALSE(compositor.prefix());
    EXPECT_EQ(changed, *PixelCompositor().apply(edits, base));
    EXPECT_EQ(changed.pixelColor(15, 5), QColor(Qt::black));
}

TEST(PixelCompositor, ANewEditOverTheLastPictureIsDrawnOverIt)
{
    PixelCompositor compositor;
    const QImage base = quadrants();
    QList<PixelEdit> edits{fill(1, {0, 0, 10, 10}, rgba::black)};
    const QImage first = compositor.picture(base, edits, {});
    edits.append(fill(2, {5, 5, 10, 10}, rgba::yellow));
    const QImage second = compositor.picture(base, edits, {});
    ASSERT_TRUE(compositor.prefix());
    // The previous result already holds every edit below the new one, so it becomes the head as it
    // is.
    EXPECT_EQ(compositor.prefix()->image.cacheKey(), first.cacheKey()) << "the edits beneath are not drawn again";
    EXPECT_EQ(second, *PixelCompositor().apply(edits, base));

    // Dragging that edit keeps the same edits beneath.
    edits.back() = edits.back().translated(3, 1);
    EXPECT_EQ(compositor.picture(base, edits, {}), *PixelCompositor().apply(edits, base));
    // Still the first picture's bitmap, although the edit above it was added and then moved.
    EXPECT_EQ(compositor.prefix()->image.cacheKey(), first.cacheKey());
}

TEST(PixelCompositor, ANewPictureObjectIsNeverMistakenForTheOld)
{
    PixelCompositor compositor;
    const QList<PixelEdit> edits{fill(1, {0, 0, 10, 10}, rgba::black)};
    const QImage a = quadrants();
    const QImage fromA = compositor.picture(a, edits, {});
    QImage b = quadrants();
    b.fill(Qt::cyan);
    // Size and edits match the previous call and only the base differs, so a lookup by edits alone
    // would return the white of the old picture.
    EXPECT_EQ(compositor.picture(b, edits, {}).pixelColor(30, 30), QColor(Qt::cyan));
    // A result the caller still holds must not be drawn over by a later call.
    EXPECT_EQ(fromA.pixelColor(30, 30), QColor(Qt::white));
}

TEST(PixelCompositor, TextEditsAreDrawn)
{
    const PixelText text({2, 2}, QStringLiteral("Hi"), 24, 2, PixelText::Weight::bold, rgba::black,
                         PixelText::Alignment::left);
    const QImage out = PixelCompositor().picture(quadrants({80, 40}), {{editId(1), text}}, {});
    // All four quadrant colours have an HSV value of 255, so a value below 60 can come only from
    // the black text.
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            dark += out.pixelColor(x, y).value() < 60;
    EXPECT_GT(dark, 30);
}

namespace {

// Every pixel its own colour, so that a pixel left from an earlier step shows.
QImage pattern(QSize size = {80, 60})
{
    QImage image(size, Bitmap::standardFormat);
    image.setColorSpace(QColorSpace::SRgb);
    for (int y = 0; y < size.height(); ++y) {
        // At the default size neither x * 3 (at most 237) nor y * 4 (at most 236) wraps, so red
        // and green together identify the pixel's position.
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 3 % 256, y * 4 % 256, (x * 7 + y * 11) % 256));
    }
    return image;
}

} // namespace

TEST(PixelCompositor, ADraggedEditIsDrawnAsAFullComposeWouldDrawIt)
{
    QImage stamp(6, 4, QImage::Format_ARGB32);
    stamp.fill(Qt::magenta);
    // One odd corner makes the stamp asymmetric, so a shifted or wrongly scaled redraw shows.
    stamp.setPixelColor(0, 0, Qt::cyan);
    // The name goes into failure messages; the edit is put on top of the common head and dragged.
    struct Case {
        const char* name;
        PixelEdit newest;
    };
    const Case cases[] = {
        {"moved piece", {editId(9), PixelEdit::Piece{{20, 10, 18, 14}, {20, 10}, RGBA{1, 1, 0, 1}}}},
        {"copied piece", {editId(9), PixelEdit::Piece{{30, 20, 16, 12}, {34, 22}, std::nullopt}}},
        {"piece half outside", {editId(9), PixelEdit::Piece{{-6, 40, 20, 30}, {10, 30}, RGBA{0, 0, 1, 1}}}},
        {"fill", {editId(9), PixelEdit::Fill{{10.5, 12.25, 9, 7}, rgba::black}}},
        {"transparent fill", {editId(9), PixelEdit::Fill{{40, 30, 12, 12}, rgba::black.withAlpha(0)}}},
        {"image", {editId(9), PixelEdit::Image{png(stamp), {12.5, 14, 15, 10}}}},
        {"brush", {editId(9), PixelEdit::Brush{{{10, 10}, {30, 25}, {22, 40}}, 7, rgba::white}}},
        {"brush dot", {editId(9), PixelEdit::Brush{{{30, 30}}, 9, rgba::black.withAlpha(0.5)}}},
        {"text", {editId(9), PixelText({8, 8}, QStringLiteral("Wg"), 18, 1, PixelText::Weight::bold, rgba::white,
                                       PixelText::Alignment::left)}},
    };
    // Small steps as a drag makes, jumps that leave the old place clear, fractions, and
    // a step off the picture and back.
    const QPointF moves[] = {{1, 0},  {2, 1},   {1, 2},   {0.5, -1}, {-3, 2}, {25, -6},
                             {-30, 14}, {2, 2}, {70, 0},  {-68, -3}, {1, 1}, {-1, 0}};
    const QImage base = pattern();
    // The edits beneath include a half-transparent fill and a diagonal stroke, so restoring a
    // region wrongly, or blending it twice, changes its pixels.
    const QList<PixelEdit> head{fill(1, {0, 0, 30, 20}, rgba::red), fill(2, {50, 35, 20, 20}, RGBA{0, 1, 0, 0.5}),
                                {editId(3), PixelEdit::Brush{{{5, 50}, {60, 5}}, 5, rgba::blue}}};
    for (const Case& c : cases) {
        // One compositor for each case, so no head or bitmap passes from one case to the next.
        PixelCompositor compositor;
        QList<PixelEdit> edits = head;
        edits.append(c.newest);
        // The caller holds what it was given until the next picture replaces it.
        QImage shown = compositor.picture(base, edits, {});
        // A bitmap keeps its serial number, the upper half of its cache key, while it is drawn over.
        std::vector<qint64> bitmaps;
        int redrawnOver = 0;
        for (std::size_t i = 0; i < std::size(moves); ++i) {
            edits.back() = edits.back().translated(moves[i].x(), moves[i].y());
            // While the new picture is made, shown still holds the previous one, so that bitmap
            // cannot be drawn over yet. The assignment releases it for a later move.
            shown = compositor.picture(base, edits, {});
            const QImage composed = *PixelCompositor().apply(edits, base);
            EXPECT_EQ(shown, composed) << c.name << ", move " << i;
            if (shown != composed)
                break;
            // The serial number is looked up before it is added, otherwise each move would find
            // itself. The picture made before the loop is not in the list, so the first return to
            // its bitmap does not count.
            redrawnOver += std::count(bitmaps.begin(), bitmaps.end(), shown.cacheKey() >> 32) > 0;
            bitmaps.push_back(shown.cacheKey() >> 32);
        }
        // With 12 moves, at least 9 must return in a bitmap already seen, which leaves 3 for
        // bitmaps appearing for the first time.
        EXPECT_GE(redrawnOver, int(std::size(moves)) - 3) << c.name << ": the kept results are drawn over";
    }
}
