/*
 * Renders small documents of marks and pixel edits over plain or synthetic pictures, then checks
 * sizes, single pixels and image cache keys. Many tests go through exported, which runs
 * exportImage on a new renderer; others call draw with their own painter to hide ids, leave out
 * the base picture or draw repeatedly with one renderer. Tests of edited start from a document's
 * stored project data instead. Two tests compare an export made in bands with the same document
 * drawn by one painter, and the last compares a whole scene with golden images at two scales.
 */
#include "tests/support/GoldenImage.h"
#include "MarkScenes.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "tests/support/HeapMeter.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tarnwick;
using brackwen::testing::heapPeakDuring;
using scenes::id;
using scenes::mark;

namespace {

// The format and the sRGB colour space both matter: an unedited base in this form is exported as
// the very same image, while one without them is drawn anew.
QImage picture(QSize size = {200, 120}, QColor color = QColor(40, 160, 90))
{
    QImage image(size, Bitmap::standardFormat);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(color);
    return image;
}

// The document takes its size from the base so that the two fit each other; edited ignores edit
// data made for a picture of another size.
AnnotationDocument document(const QImage& base, QList<Annotation> marks, QList<PixelEdit> edits = {})
{
    AnnotationDocument doc(Size{double(base.width()), double(base.height())}, std::nullopt, std::move(marks));
    doc.pixelEdits = std::move(edits);
    return doc;
}

// The filters fail, as when memory runs out.
RedactionEffects::Options failing()
{
    return {1, [](const QImage&, const QRect&, RedactMode, const QImage*) { return std::optional<QImage>(); }};
}

// A new renderer on each call means no cached patch carries over between exports. A failed export
// is reported here and then replaced by a null image, so the calling test goes on without reading
// an empty optional.
QImage exported(const AnnotationDocument& doc, const QImage& base, RedactionEffects::Options options = {1, {}})
{
    const auto image = AnnotationRenderer(std::move(options)).exportImage(doc, base);
    EXPECT_TRUE(image);
    return image.value_or(QImage());
}

bool near(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The magnification is not stored but follows from the two rectangles: a lens 80 wide over a
// source 20 wide shows it at scale 4.
Annotation magnifier(int n, Rect source, Rect lens)
{
    return mark(n, Shape::Magnifier{source, lens}, rgba::black, 2);
}

} // namespace

TEST(AnnotationRenderer, AnExportIsThePictureSizeUnlessAMarkSticksOut)
{
    const QImage base = picture();
    const QImage inside = exported(document(base, {mark(1, Shape::Line{{20, 20}, {100, 60}}, rgba::red, 4)}), base);
    EXPECT_EQ(inside.size(), base.size());
    EXPECT_EQ(inside.format(), Bitmap::standardFormat);

    // An arrow out to the left: a white margin there, beyond its ink, none elsewhere.
    const AnnotationDocument doc = document(base, {mark(1, Shape::Arrow{{-30, 60}, {100, 60}, {}}, rgba::red, 4)});
    const QImage wider = exported(doc, base);
    const QRect canvas = pixelRects::integral(doc.canvasRect());
    EXPECT_LT(canvas.x(), -30);
    // The canvas begins at a negative x, so subtracting it adds the margin to the width: an x of
    // -40 would give 200 + 40 = 240. The height stays, as the arrow lies well within the rows.
    EXPECT_EQ(wider.size(), QSize(base.width() - canvas.x(), base.height()));
    EXPECT_EQ(wider.pixelColor(2, 5), QColor(Qt::white));
    // Export columns count from the canvas's left edge, so the last one is picture column 199,
    // with no margin on the right.
    EXPECT_EQ(wider.pixelColor(wider.width() - 1, 5), base.pixelColor(199, 5));
}

// Only ink outside the picture grows an export, not the room a mark keeps for picking; where
// ink passes an edge, the margin beyond it holds the mark's shadow.
TEST(AnnotationRenderer, AnExportGrowsByTheInkOutsideThePictureOnly)
{
    const QImage base = picture({300, 200});
    const Annotation arrow = mark(1, Shape::Arrow{{25, 25}, {175, 125}, {}}, rgba::red, 12);
    const QImage inside = exported(document(base, {arrow}), base);
    EXPECT_EQ(inside.size(), QSize(300, 200));
    EXPECT_EQ(inside.pixelColor(2, 2), base.pixelColor(2, 2)) << "no white band";

    // Cropped through marks that all lie within the crop: exactly the crop.
    const QImage large = picture({600, 500});
    AnnotationDocument cropped = document(large, {mark(1, Shape::Arrow{{130, 90}, {420, 360}, {}}, rgba::red, 12),
                                                  mark(2, Shape::Line{{110, 380}, {470, 380}}, rgba::blue, 8)});
    // The crop spans x 100 to 476 and y 60 to 402. The line's round caps reach from 106 to 474 and
    // its lower edge is at 384, so its ink stays inside although little room is left on the right.
    cropped.crop = Rect{100, 60, 376, 342};
    cropped.pointScale = 1;
    EXPECT_EQ(exported(cropped, large).size(), QSize(376, 342));

    // A line of width 10 ending 30 pixels beyond the right edge: its round cap reaches 35, and
    // the canvas 24 more (12 points at scale 2).
    AnnotationDocument passing = document(base, {mark(1, Shape::Line{{200, 100}, {330, 100}}, rgba::blue, 10)});
    const QImage wider = exported(passing, base);
    // The picture's 300 columns, 35 of ink and 24 of margin make 359. The height remains 200
    // because the line runs far from the top and bottom edges.
    EXPECT_EQ(wider.size(), QSize(359, 200));
    EXPECT_EQ(pixelRects::integral(passing.canvasRect()), QRect(0, 0, 359, 200));
    EXPECT_EQ(wider.pixelColor(333, 100).blue(), 255) << "the ink";
    EXPECT_EQ(wider.pixelColor(320, 10), QColor(Qt::white));
    // The cap ends at x 335, so a pixel at 337 can only be darkened by the shadow.
    EXPECT_LT(wider.pixelColor(337, 97).lightness(), 245) << "the shadow beyond the cap";
    // The last column has to be practically white in every row; a darker pixel there would mean
    // that the canvas edge cuts the shadow off.
    for (int y = 0; y < wider.height(); ++y)
        ASSERT_GE(wider.pixelColor(wider.width() - 1, y).lightness(), 254) << "the shadow fades within the canvas, row " << y;
}

TEST(AnnotationRenderer, HiddenIdsHideMarksAndPixelEdits)
{
    const QImage base = picture();
    const AnnotationDocument doc = document(base, {mark(1, Shape::Rectangle{{10, 10, 40, 40}, true}, rgba::red, 4)},
                                            {{id(2), PixelEdit::Fill{{100, 10, 40, 40}, rgba::blue}}});
    // Each call starts from a transparent image and a new renderer, so what one set of hidden ids
    // left out cannot affect the next. The base is drawn too, which is why a hidden mark or fill
    // uncovers picture pixels and not transparency.
    const auto drawn = [&](const QSet<QUuid>& hidden) {
        QImage out = picture(base.size(), Qt::transparent);
        QPainter painter(&out);
        AnnotationRenderer().draw(doc, base, painter, true, hidden);
        return out;
    };
    EXPECT_EQ(drawn({}).pixel(30, 30), rgba::red.color().rgba());
    EXPECT_EQ(drawn({}).pixelColor(120, 30), QColor(0, 122, 255));
    EXPECT_EQ(drawn({id(1)}).pixelColor(30, 30), base.pixelColor(30, 30));
    EXPECT_EQ(drawn({id(2)}).pixelColor(120, 30), base.pixelColor(120, 30));
}

TEST(AnnotationRenderer, CountersAreDrawnAboveEveryOtherMark)
{
    const QImage base = picture();
    // The counter comes first in the list and lies wholly under the filled rectangle, so drawing
    // in list order would cover it.
    const QImage out = exported(document(base, {mark(1, Shape::Counter{{60, 60}, 1}, rgba::blue, 4),
                                                mark(2, Shape::Rectangle{{20, 20, 80, 80}, true}, rgba::red, 4)}),
                                base);
    // Near the disc's rim, away from the number.
    EXPECT_TRUE(near(out.pixelColor(60, 60 - 16), QColor(0, 122, 255), 3));
}

TEST(AnnotationRenderer, SpotlightsDimRedactionsButNotMarks)
{
    const QImage base = picture({200, 120}, Qt::white);
    const QImage out = exported(
        document(base, {mark(1, Shape::Redact{{10, 10, 40, 40}, RedactMode::blackout}, rgba::white, 4),
                        mark(2, Shape::Spotlight{{150, 80, 40, 30}}, rgba::black, 4),
                        mark(3, Shape::Rectangle{{80, 10, 40, 40}, true}, rgba::white, 4)}),
        base);
    // Dimming leaves about 45 percent of the light: 255 × 0.45 is roughly 115. The point lies in
    // the redaction and outside the spotlight.
    EXPECT_NEAR(out.pixelColor(30, 30).red(), 115, 1) << "the white blackout is dimmed";
    // This point is outside the spotlight as well, so it would also read about 115 if marks were
    // drawn beneath the dimming.
    EXPECT_EQ(out.pixelColor(100, 30), QColor(Qt::white)) << "the white rectangle is not";
    EXPECT_EQ(out.pixelColor(170, 95), QColor(Qt::white)) << "inside the spotlight";
}

TEST(AnnotationRenderer, AMagnifierShowsItsSourceAtTheRightOffset)
{
    // Left half of the picture black, right half white; the source straddles the picture's
    // right edge, so only its left half has pixels.
    QImage base = picture({200, 120}, Qt::black);
    for (int y = 0; y < 120; ++y)
        for (int x = 100; x < 200; ++x)
            base.setPixelColor(x, y, Qt::white);
    base.setPixelColor(195, 50, Qt::red);
    // The source spans x 190 to 210 and the picture ends at 200, so lens columns 20 to 60 have
    // pixels and columns 60 to 100 have none.
    const AnnotationDocument doc = document(base, {magnifier(1, {190, 40, 20, 20}, {20, 20, 80, 80})});
    const QImage out = exported(doc, base);
    // Scale 4: picture pixel (195, 50) lands at lens (20 + 4 × 5, 20 + 4 × 10), smoothed.
    EXPECT_EQ(out.pixelColor(42, 62).red(), 255);
    // The red pixel fills lens columns 40 to 44 and rows 60 to 64, so (42, 62) is its middle. The
    // tolerance allows for smoothing, and at column 48 the white neighbours must be back.
    EXPECT_LT(out.pixelColor(42, 62).green(), 80);
    EXPECT_GT(out.pixelColor(48, 62).green(), 240);
    EXPECT_EQ(out.pixelColor(30, 60), QColor(Qt::white));
    EXPECT_EQ(out.pixelColor(80, 60), QColor(Qt::white)) << "the white disc where the source has no pixels";

    // This source begins at x 300, past the picture's right edge at 200, so no part of it has
    // pixels.
    const QImage outside = exported(document(base, {magnifier(1, {300, 40, 20, 20}, {20, 20, 80, 80})}), base);
    EXPECT_EQ(outside.pixelColor(60, 60), QColor(Qt::white)) << "an empty white lens";
}

TEST(AnnotationRenderer, AMagnifierShowsTheRedactionNotThePixelsUnderIt)
{
    QImage base = picture({200, 120}, Qt::white);
    const Annotation blackout = mark(1, Shape::Redact{{150, 50, 20, 20}, RedactMode::blackout}, rgba::black, 4);
    // At scale 2 the redaction fills 30 to 70 of the lens in both directions, and lens point (50,
    // 50) shows picture point (160, 60), its centre.
    const Annotation lens = magnifier(2, {140, 40, 40, 40}, {10, 10, 80, 80});
    // One renderer serves both the export and the later draw, so a lens picture kept from the
    // first must not be reused once the redaction is hidden.
    AnnotationRenderer renderer({1, {}});
    const QImage out = *renderer.exportImage(document(base, {blackout, lens}), base);
    EXPECT_EQ(out.pixelColor(50, 50), QColor(Qt::black));
    // Hiding the redaction removes it from the lens too.
    QImage hidden = picture(base.size(), Qt::transparent);
    {
        QPainter painter(&hidden);
        renderer.draw(document(base, {blackout, lens}), base, painter, true, {blackout.id});
    }
    EXPECT_EQ(hidden.pixelColor(50, 50), QColor(Qt::white));
}

TEST(AnnotationRenderer, ARedactionWhoseFilterFailsIsNeverLeftOutOfAnExport)
{
    // Before the fix such a redaction drew nothing, and the export showed the picture beneath.
    const QImage base = scenes::screenshot({200, 120});
    // The three marks cover a translucent colour, an opaque one and a lens whose source lies
    // inside the second redaction.
    const AnnotationDocument doc =
        document(base, {mark(1, Shape::Redact{{20, 20, 60, 40}, RedactMode::blur}, rgba::red.withAlpha(0.4), 4),
                        mark(2, Shape::Redact{{100, 20, 60, 40}, RedactMode::pixelate}, rgba::black, 4),
                        magnifier(3, {100, 20, 30, 30}, {130, 70, 40, 40})});
    const QImage out = exported(doc, base, failing());
    for (int y = 20; y < 60; ++y) {
        for (int x = 20; x < 80; ++x)
            ASSERT_EQ(out.pixel(x, y), rgba::red.color().rgba()) << x << "," << y;
    }
    EXPECT_EQ(out.pixel(105, 25), qRgb(0, 0, 0));
    // The lens centre shows picture point (115, 35), which lies within the second redaction.
    EXPECT_EQ(out.pixel(150, 90), qRgb(0, 0, 0)) << "the lens shows the fill as well";

    // A pin's picture likewise.
    const auto data = doc.projectData();
    ASSERT_TRUE(data);
    const auto pinned = AnnotationRenderer::edited(base, *data, 2, failing());
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->pixel(50, 40), rgba::red.color().rgba());
}

TEST(AnnotationRenderer, EditedGivesThePictureItselfWhenThereIsNothingToDraw)
{
    const QImage base = picture();
    // Equal cache keys mean that the result shares the base's pixel data and nothing was copied or
    // drawn. Missing data, unparsable data, a document without edits and one of another size all
    // have to end this way.
    EXPECT_EQ(AnnotationRenderer::edited(base, std::nullopt, 2)->cacheKey(), base.cacheKey());
    EXPECT_EQ(AnnotationRenderer::edited(base, QByteArray("{broken"), 2)->cacheKey(), base.cacheKey());
    const AnnotationDocument empty = document(base, {});
    EXPECT_EQ(AnnotationRenderer::edited(base, *empty.projectData(), 2)->cacheKey(), base.cacheKey());
    // This document describes a 100 × 100 picture, so its line has no valid place on the 200 × 120
    // base and is dropped, not drawn.
    const AnnotationDocument other =
        document(picture({100, 100}), {mark(1, Shape::Line{{1, 1}, {50, 50}}, rgba::red, 3)});
    EXPECT_EQ(AnnotationRenderer::edited(base, *other.projectData(), 2)->cacheKey(), base.cacheKey());

    const AnnotationDocument marked = document(base, {mark(1, Shape::Rectangle{{10, 10, 40, 40}, true}, rgba::red, 4)});
    const auto edited = AnnotationRenderer::edited(base, *marked.projectData(), 2);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->pixel(30, 30), rgba::red.color().rgba());
}

TEST(AnnotationRenderer, AnUneditedPictureExportsAsItselfOnlyWhenAlreadyStandard)
{
    const QImage standard = picture();
    const QImage same = exported(document(standard, {}), standard);
    EXPECT_EQ(same.cacheKey(), standard.cacheKey()) << "no second picture drawn";

    // Any other form is still drawn into a standard sRGB bitmap with the same pixels.
    QImage opaque = standard.convertToFormat(QImage::Format_RGB32);
    QImage noSpace = standard.copy();
    noSpace.setColorSpace(QColorSpace());
    QImage sharp = standard.copy();
    sharp.setDevicePixelRatio(2);
    for (const QImage& base : {opaque, noSpace, sharp}) {
        const QImage out = exported(document(base, {}), base);
        EXPECT_NE(out.cacheKey(), base.cacheKey());
        EXPECT_EQ(out.format(), Bitmap::standardFormat);
        EXPECT_EQ(out.colorSpace(), QColorSpace(QColorSpace::SRgb));
        EXPECT_EQ(out.size(), base.size());
        EXPECT_EQ(out.pixelColor(10, 10), QColor(40, 160, 90));
    }
    // A crop is an edit: the export is the cropped part.
    AnnotationDocument cropped = document(standard, {});
    cropped.crop = Rect{10, 10, 50, 40};
    EXPECT_EQ(exported(cropped, standard).size(), QSize(50, 40));
}

TEST(AnnotationRenderer, EditDataWithAMarkFarOutsideDrawABoundedCanvas)
{
    // One arrow at (20000, 15000) on a 600 x 400 capture asked for 20,000 x 15,000 pixels.
    const QImage base = picture({600, 400});
    const AnnotationDocument far = document(base, {mark(1, Shape::Arrow{{300, 200}, {20000, 15000}, {}}, rgba::red, 4)});
    std::optional<QImage> pinned;
    const auto peak = heapPeakDuring([&] { pinned = AnnotationRenderer::edited(base, *far.projectData(), 2); });
    ASSERT_TRUE(pinned);
    // The arrow leaves to the right and downwards, so the limit applies once to the width and once
    // to the height; the left and top edges do not move.
    const int most = int(AnnotationDocument::maxOverflow);
    EXPECT_EQ(pinned->size(), QSize(600 + most, 400 + most));
    EXPECT_EQ(pinned->pixelColor(10, 10), base.pixelColor(10, 10));
    // The top right corner is far from the arrow, which runs down and to the right, so plain
    // margin is expected there.
    EXPECT_EQ(pinned->pixelColor(600 + most - 1, 5), QColor(Qt::white)) << "the margin";
    // The canvas, the mark's own layer and a band or two: never the mark's whole reach.
    const qint64 canvasBytes = qint64(600 + most) * (400 + most) * 4;
    // The heap meter may give no reading; then the size and the pixels are still checked, but not
    // the memory.
    if (peak) {
        EXPECT_LT(*peak, 3 * canvasBytes) << "the heap grew by " << *peak << " bytes";
    }
}

TEST(AnnotationRenderer, TheOverlayHighlighterMultipliesThePicture)
{
    // drawBase false: the picture is not drawn, but under a highlighter its pixels are.
    const QImage base = picture({100, 40}, QColor(200, 200, 200));
    QImage overlay = picture(base.size(), Qt::transparent);
    {
        QPainter painter(&overlay);
        AnnotationRenderer().draw(
            document(base, {mark(1, Shape::Highlighter{{{10, 20}, {90, 20}}}, rgba::yellow, 4)}), base, painter, false);
    }
    // This point is 18 pixels above the stroke. It has to stay transparent, or the overlay would
    // cover the picture outside the highlighter.
    EXPECT_EQ(overlay.pixelColor(50, 2).alpha(), 0);
    const QColor c = overlay.pixelColor(50, 20);
    // The overlay is opaque under the stroke because it holds the finished product of picture and
    // highlighter, not a translucent colour to blend later.
    EXPECT_EQ(c.alpha(), 255);
    // 200 × (0.55 + 0.45 × 0) for blue; red stays 200.
    EXPECT_NEAR(c.red(), 200, 1);
    EXPECT_NEAR(c.blue(), 110, 1);
}

TEST(AnnotationRenderer, CachesFollowTheDocument)
{
    const QImage base = scenes::screenshot({200, 120});
    AnnotationRenderer renderer({1, {}});
    const Annotation pixelate = mark(1, Shape::Redact{{10, 10, 60, 40}, RedactMode::pixelate}, rgba::black, 4);
    // The lens source lies over the redaction, so one draw fills both the redaction cache and the
    // lens cache.
    const Annotation lens = magnifier(2, {10, 10, 30, 30}, {100, 40, 60, 60});
    QImage out = picture(base.size(), Qt::transparent);
    QPainter painter(&out);
    renderer.draw(document(base, {pixelate, lens}), base, painter, true);
    EXPECT_TRUE(renderer.effects().entry(pixelate.id));
    EXPECT_EQ(renderer.lensPatches(), 1);
    const qint64 patch = renderer.effects().entry(pixelate.id)->image.cacheKey();
    // Drawing the same document again must leave the cached image as it is; an equal cache key
    // shows that it was not computed a second time.
    renderer.draw(document(base, {pixelate, lens}), base, painter, true);
    EXPECT_EQ(renderer.effects().entry(pixelate.id)->image.cacheKey(), patch) << "reused";
    // An id that is no longer in the document loses its entry on the next draw, so patches of
    // deleted marks do not pile up.
    renderer.draw(document(base, {lens}), base, painter, true);
    EXPECT_FALSE(renderer.effects().entry(pixelate.id));
    renderer.draw(document(base, {}), base, painter, true);
    EXPECT_EQ(renderer.lensPatches(), 0);
}

TEST(AnnotationRenderer, BandsOfAnExportMeetWithoutSeams)
{
    // The export draws bands on several threads; one painter over the whole canvas must give
    // the same pixels.
    const QImage base = scenes::screenshot({360, 260});
    QList<Annotation> marks = scenes::strokes(LineStyle::solid) + scenes::strokes(LineStyle::pencil);
    // Marks move down by 0, 15 or 30 pixels in turn, which puts strokes at more heights across the
    // canvas.
    for (qsizetype i = 0; i < marks.size(); ++i)
        marks[i] = AnnotationGeometry::translated(marks[i], 0, double(i % 3) * 15);
    const AnnotationDocument doc = document(base, marks);
    const QImage banded = exported(doc, base);
    QImage whole = picture(banded.size(), Qt::transparent);
    {
        QPainter painter(&whole);
        const QRect canvas = pixelRects::integral(doc.canvasRect());
        // Row and column 0 of an export are the canvas corner, not the picture's. Without this
        // shift the two images would be offset from each other whenever a mark sticks out to the
        // left or top.
        painter.translate(-canvas.x(), -canvas.y());
        AnnotationRenderer({1, {}}).draw(doc, base, painter, true);
    }
    // The comparison is exact, so even a slight difference in smoothing where two bands meet fails
    // it.
    EXPECT_EQ(banded, whole);
}

TEST(AnnotationRenderer, BandsDrawnAtOnceDimAroundTheSpotlightsAsOnePainterDoes)
{
    // Every band fills the same dimmed area at the same moment, on a 2-core machine too; the
    // moment in which they could meet is brief, so it is tried many times.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(threads, 8));
    // The pool is shared by the whole process. The guard puts the old limit back on leaving the
    // test, also when an assertion below returns early.
    const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    const QImage base = scenes::screenshot({1200, 900});
    // Many rounded holes: a path of many elements.
    QList<Annotation> spotlights;
    // The last spotlight ends at x 1150 and y 780, inside the 1200 × 900 picture. The canvas
    // therefore equals the picture, and the reference below needs no shift.
    for (int i = 0; i < 12; ++i)
        spotlights.append(mark(i + 1, Shape::Spotlight{{40.0 + 90 * i, 30.0 + 60 * i, 120, 90}}, rgba::black, 4));
    const AnnotationDocument doc = document(base, spotlights);
    QImage whole = picture(base.size(), Qt::transparent);
    {
        QPainter painter(&whole);
        AnnotationRenderer({1, {}}).draw(doc, base, painter, true);
    }
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        // The single-painter reference is drawn once and each export is compared with it; the
        // first mismatch ends the test, and the trace names the round.
        ASSERT_TRUE(exported(doc, base) == whole);
    }
}

TEST(AnnotationRenderer, PreviewsDrawOnATransparentCanvas)
{
    const auto preview = AnnotationRenderer::preview({mark(1, Shape::Arrow{{10, 30}, {90, 30}, {}}, rgba::red, 4)},
                                                     {100, 60});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(100, 60));
    EXPECT_EQ(preview->pixelColor(50, 5).alpha(), 0);
    EXPECT_EQ(preview->pixel(50, 30), rgba::red.color().rgba());
    // A size with no width gives an empty result, not a null image inside the optional.
    EXPECT_FALSE(AnnotationRenderer::preview({}, {0, 10}));
}

// The parameter is the zoom, which also chooses the route: 1 goes through exportImage and 2
// through draw with a scaled painter.
class RendererGoldens : public ::testing::TestWithParam<int> {};

TEST_P(RendererGoldens, ADocumentWithEveryKindOfEdit)
{
    // A picture with pixel edits, redactions, a spotlight, a magnifier over a redaction, marks
    // sticking out of the picture and counters, exported at scale 1 or drawn at scale 2.
    const int zoom = GetParam();
    const QImage base = scenes::screenshot({320, 200});
    QList<Annotation> marks{
        mark(50, Shape::Redact{{20, 60, 100, 50}, RedactMode::pixelate}, rgba::black, 4),
        mark(51, Shape::Redact{{140, 10, 120, 40}, RedactMode::blur}, rgba::white, 4),
        mark(52, Shape::Spotlight{{180, 110, 120, 70}}, rgba::black, 4),
        mark(53, Shape::Magnifier{{30, 70, 30, 30}, {200, 120, 70, 70}}, rgba::orange, 3),
        mark(54, Shape::Arrow{{-20, 190}, {150, 140}, Point{40, 120}}, rgba::red, 4),
        mark(55, Shape::Counter{{300, 20}, 1}, rgba::blue, 3),
        mark(56, Shape::Highlighter{{{10, 130}, {160, 130}}}, rgba::yellow, 4),
    };
    Annotation label = mark(57, Shape::Text{{230, 60}, QStringLiteral("Check"), 14, TextStyle::pill}, rgba::purple, 3);
    // The pointer's target at x 330 is 10 pixels past the right edge of the 320 wide picture, so
    // the canvas grows there as well as on the left, where the arrow starts at -20.
    label.pointer = Pointer{{330, 120}, PointerKind::tail};
    marks.append(label);
    AnnotationDocument doc = document(base, marks,
                                      {{id(60), PixelEdit::Fill{{5, 5, 40, 30}, rgba::green}},
                                       {id(61), PixelEdit::Piece{{60, 0, 40, 30}, {60, 160}, rgba::white}},
                                       {id(62), PixelEdit::Brush{{{250, 100}, {310, 150}}, 5, rgba::orange}}});
    doc.pointScale = 1;
    QImage image;
    if (zoom == 1) {
        image = exported(doc, base, {77, {}});
    } else {
        const QRect canvas = pixelRects::integral(doc.canvasRect());
        image = scenes::canvas(canvas.size(), zoom, Qt::transparent);
        QPainter painter(&image);
        // Scaling has to come before the shift, so that the canvas offset counts in picture
        // pixels: at zoom 2 an offset of 30 moves the drawing by 60 image pixels. In the other
        // order it would move by only 30.
        painter.scale(zoom, zoom);
        painter.translate(-canvas.x(), -canvas.y());
        AnnotationRenderer({77, {}}).draw(doc, base, painter, true);
    }
    golden::expectMatches(image, QStringLiteral("document-%1x").arg(zoom));
}

// The generator names the instances x1 and x2, since GoogleTest accepts only letters, digits and
// underscores in such names.
INSTANTIATE_TEST_SUITE_P(Scales, RendererGoldens, ::testing::Values(1, 2),
                         [](const auto& info) { return QStringLiteral("x%1").arg(info.param).toStdString(); });
