/*
 * Checks the shortcut for a pencil stroke that gains points: GrowingStroke updates an existing
 * layer in place instead of drawing every mark again. The first suite grows a stroke over 120
 * steps and compares the layer with a full draw after each, across zooms, line styles and scenes
 * with counters. GrowingStroke asks for drawing through two callbacks, one for the picture of the
 * marks without some of them and one that lays chosen marks over an area. The second suite feeds
 * it changes it has to refuse, where the layer must stay untouched so that a full draw can follow.
 */
#include "Tarnwick/Editor/Canvas/GrowingStroke.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;

const Size pictureSize{400, 300};

QImage picture()
{
    return squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue);
}

QImage layerFor(const QTransform& toDevice)
{
    // Only the size of the mapped rectangle is kept, rounded outward to whole pixels: at a zoom of
    // 1600 / 3840 the width of 166.67 becomes 167. The layer itself starts at (0, 0).
    const QSize size = toDevice.mapRect(QRectF(0, 0, pictureSize.width, pictureSize.height)).toAlignedRect().size();
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds undefined pixels, so it has to be cleared before marks
    // are blended onto it.
    layer.fill(Qt::transparent);
    return layer;
}

// The marks of a document drawn afresh, as the canvas draws its layer.
QImage fresh(const AnnotationDocument& document, const QTransform& toDevice)
{
    QImage layer = layerFor(toDevice);
    AnnotationRenderer().draw(document, picture(), layer, toDevice, false);
    return layer;
}

// The largest difference of any channel of any pixel; 256 when the sizes differ.
int largestDifference(const QImage& a, const QImage& b)
{
    // Two channels can differ by 255 at most, so 256 cannot be mistaken for a real difference.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading a line as QRgb needs 32-bit pixels, which the layers from layerFor have. The
        // channels compared are the premultiplied ones.
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return largest;
}

// Every pixel in which two pictures differ.
QRect differing(const QImage& a, const QImage& b)
{
    // Starts null and grows to the bounding rectangle of the differing pixels, so it may take in
    // equal ones between them. It stays null for equal pictures, and b must be at least as large
    // as a.
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// A hand's wandering path: loops back over itself now and then.
Point pointAt(int i)
{
    // The sine in x changes by up to 40 / 9, about 4.4 a step, which is more than the steady 2.6,
    // so x runs backwards at times and the path turns back on itself.
    return {60 + 2.6 * i + 40 * std::sin(i / 9.0), 150 + 90 * std::sin(i / 13.0)};
}

// Marks under the stroke: a filled box, a highlighter across its way, an arrow; with counters,
// three of them on its way, drawn over it though they come first (one with a pointer).
AnnotationDocument scene(const Annotation& stroke, bool counters = false)
{
    Annotation highlighter = mark(Shape::Highlighter{{{40, 60}, {380, 240}}}, rgba::yellow, 20);
    QList<Annotation> marks{mark(Shape::Rectangle{{120, 80, 90, 70}, true}, rgba::blue), highlighter,
                            mark(Shape::Arrow{{300, 40}, {200, 200}, std::nullopt}, rgba::green, 6)};
    if (counters) {
        // Counters sit on points of the path itself, so the growing stroke is sure to run beneath
        // them when it gets to steps 20, 60 and 100.
        const auto counter = [](int at, qint64 number) {
            Annotation made = counterMark(pointAt(at), number);
            made.color = rgba::purple;
            return made;
        };
        Annotation pointing = counter(60, 2);
        pointing.pointer = Pointer{pointAt(75), PointerKind::arrow};
        marks.prepend(counter(20, 1));
        marks.append(pointing);
        marks.append(counter(100, 3));
    }
    // The stroke goes last because GrowingStroke follows only a stroke at the end of the list.
    marks.append(stroke);
    return AnnotationDocument(pictureSize, std::nullopt, marks);
}

struct StrokeCase {
    const char* what;
    std::optional<LineStyle> lineStyle;
    std::optional<StrokeSmoothing> smoothing;
    double lineWidth;
    double zoom;
    bool counters = false;
};

class GrowingStrokeTest : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(GrowingStrokeTest, EachStepLeavesTheLayerAsDrawingEveryMarkAfreshWould)
{
    const StrokeCase c = GetParam();
    // The scaling applies first, so the shift stays 3 by 2 device pixels at any zoom.
    const QTransform toDevice = QTransform::fromScale(c.zoom, c.zoom) * QTransform::fromTranslate(3, 2);
    Annotation stroke = mark(Shape::Pencil{{pointAt(0)}}, rgba::red, c.lineWidth);
    stroke.lineStyle = c.lineStyle;
    stroke.smoothing = c.smoothing;
    AnnotationDocument document = scene(stroke, c.counters);

    AnnotationRenderer renderer;
    QImage layer = layerFor(toDevice);
    renderer.draw(document, picture(), layer, toDevice, false);
    // Lives through the whole loop, since it has to remember the picture without the stroke from
    // the first step on.
    GrowingStroke growing;
    int drawnBelow = 0;
    int drawnOver = 0;
    GrowingStroke::Drawing drawing;
    // Captures the document by reference and so draws the one from before the current step. The
    // count shows whether the result is kept or asked for again.
    drawing.without = [&](const QSet<QUuid>& without) {
        ++drawnBelow;
        QImage image = layerFor(toDevice);
        renderer.draw(document, picture(), image, toDevice, false, without);
        return image;
    };
    drawing.only = [&](QImage& image, const QRect& area, const QSet<QUuid>& only) {
        ++drawnOver;
        // The renderer takes the marks to leave out, so the set of marks to draw has to be turned
        // into its complement.
        QSet<QUuid> others;
        for (const Annotation& each : document.annotations) {
            if (!only.contains(each.id))
                others.insert(each.id);
        }
        renderer.drawWithin(document, picture(), image, toDevice, area, others);
    };

    // Every mark drawn afresh by the same renderer, as the canvas draws its layer whole: Qt
    // lays down a glyph one level apart the first time a thread draws it, so a counter drawn
    // by another renderer can differ at the edges of its number.
    const auto whole = [&](const AnnotationDocument& doc) {
        QImage image = layerFor(toDevice);
        renderer.draw(doc, picture(), image, toDevice, false);
        return image;
    };

    for (int i = 1; i <= 120; ++i) {
        AnnotationDocument next = document;
        next.annotations.last().shape.as<Shape::Pencil>()->points.append(pointAt(i));
        // Asked before follow, with the same pair of documents, as a caller would to learn which
        // part of the layer is about to change.
        const std::optional<QRect> area = growing.changedArea(document, next, toDevice, layer.size());
        ASSERT_TRUE(area) << c.what << ", step " << i;
        ASSERT_TRUE(growing.follow(layer, document, next, toDevice, drawing)) << c.what << ", step " << i;
        const QImage expected = whole(next);
        // Runs at 12 of the 120 steps; it costs another full draw and a look at each pixel of both
        // pictures.
        if (i % 10 == 0) {
            // What it says will change holds every pixel that did.
            const QRect changed = differing(whole(document), expected);
            // The union equals the area exactly when the area holds the changed rectangle. This
            // also works when nothing changed, where QRect::contains would say no to a null
            // rectangle.
            EXPECT_EQ(area->united(changed), *area) << c.what << ", step " << i;
        }
        // Moves on only after follow and the full draws are done, because the callbacks read this
        // variable.
        document = std::move(next);
        // No difference at all is allowed, and the test stops at the first one, since later steps
        // build on the same layer and would repeat it.
        ASSERT_EQ(largestDifference(layer, expected), 0) << c.what << ", step " << i;
    }
    // The layer without the stroke was made once, at the first step.
    EXPECT_EQ(drawnBelow, 1) << c.what;
    // The counters were laid down again where the stroke passed under them.
    EXPECT_EQ(drawnOver > 0, c.counters) << c.what;
}

// The zooms include fractions such as 1600 / 3840, where points fall between device pixels. Tests
// are named by index because the descriptions hold spaces and signs that a test name may not
// contain.
INSTANTIATE_TEST_SUITE_P(
    Strokes, GrowingStrokeTest,
    ::testing::Values(StrokeCase{"solid at 100 %", std::nullopt, std::nullopt, 8, 1},
                      StrokeCase{"solid at fit zoom", std::nullopt, std::nullopt, 8, 1600.0 / 3840},
                      StrokeCase{"thin, zoomed in, unsmoothed", LineStyle::solid, StrokeSmoothing::none, 2, 2.5},
                      StrokeCase{"strongly smoothed", LineStyle::solid, StrokeSmoothing::strong, 6, 1},
                      StrokeCase{"hand-drawn ink", LineStyle::pencil, std::nullopt, 10, 0.75},
                      StrokeCase{"under counters at 100 %", std::nullopt, std::nullopt, 8, 1, true},
                      StrokeCase{"under counters at fit zoom", std::nullopt, std::nullopt, 8, 1600.0 / 3840, true},
                      StrokeCase{"under counters, zoomed in", LineStyle::solid, StrokeSmoothing::none, 3, 2.5, true},
                      StrokeCase{"hand-drawn ink under counters", LineStyle::pencil, std::nullopt, 10, 0.75, true}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return "case" + std::to_string(info.index); });

TEST(GrowingStrokeChangesTest, AnyOtherChangeIsLeftToAFullDraw)
{
    const QTransform toDevice;
    const Annotation stroke = mark(Shape::Pencil{{pointAt(0), pointAt(1), pointAt(2)}});
    const AnnotationDocument document = scene(stroke);
    // Finds the stroke by its id and not its position, since one of the documents below has it at
    // the bottom.
    const auto grown = [&](AnnotationDocument doc) {
        for (Annotation& each : doc.annotations) {
            if (each.id == stroke.id)
                each.shape.as<Shape::Pencil>()->points.append(pointAt(3));
        }
        return doc;
    };
    AnnotationDocument movedBelow = grown(document);
    movedBelow.annotations[0] = AnnotationGeometry::translated(movedBelow.annotations[0], 20, 0);
    AnnotationDocument recoloured = grown(document);
    recoloured.annotations.last().color = rgba::blue;
    // Here and in the dashed document the trait is there before the stroke grows, so the added
    // point is the only change. The refusal then comes from the stroke's place or style and not
    // from a difference between the documents.
    AnnotationDocument strokeBelow = document;
    strokeBelow.annotations.move(strokeBelow.annotations.size() - 1, 0);
    AnnotationDocument dashed = document;
    dashed.annotations.last().lineStyle = LineStyle::dashed;
    AnnotationDocument pictureEdited = grown(document);
    pictureEdited.pixelEdits.append(PixelEdit{QUuid::createUuid(), PixelEdit::Fill{{0, 0, 10, 10}, rgba::black}});

    struct Case {
        const char* what;
        AnnotationDocument before;
        AnnotationDocument after;
    };
    const Case cases[] = {
        {"a mark below changed too", document, movedBelow},
        {"the stroke changed colour", document, recoloured},
        {"the stroke is not on top", strokeBelow, grown(strokeBelow)},
        {"a picture edit came with it", document, pictureEdited},
        {"a dashed stroke", dashed, grown(dashed)},
    };
    for (const Case& c : cases) {
        GrowingStroke growing;
        QImage layer = fresh(c.before, toDevice);
        // QImage shares its pixels until one copy is written to, so this one keeps the old content
        // if follow paints on the layer.
        const QImage before = layer;
        EXPECT_FALSE(growing.changedArea(c.before, c.after, toDevice, layer.size())) << c.what;
        GrowingStroke::Drawing drawing;
        // The refusal has to come before any drawing is asked for, so either callback fails the
        // test when called.
        drawing.without = [](const QSet<QUuid>&) {
            ADD_FAILURE() << "nothing is drawn";
            return QImage();
        };
        drawing.only = [](QImage&, const QRect&, const QSet<QUuid>&) { ADD_FAILURE() << "nothing is drawn"; };
        EXPECT_FALSE(growing.follow(layer, c.before, c.after, toDevice, drawing)) << c.what;
        EXPECT_EQ(layer, before) << c.what;
    }
}

} // namespace
} // namespace tarnwick
