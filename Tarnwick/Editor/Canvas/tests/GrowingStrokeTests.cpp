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
    const QSize size = toDevice.mapRect(QRectF(0, 0, pictureSize.width, pictureSize.height)).toAlignedRect().size();
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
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
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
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
    return {60 + 2.6 * i + 40 * std::sin(i / 9.0), 150 + 90 * std::sin(i / 13.0)};
}

// Marks under the stroke: a filled box, a highlighter across its way, an arrow.
AnnotationDocument scene(const Annotation& stroke)
{
    Annotation highlighter = mark(Shape::Highlighter{{{40, 60}, {380, 240}}}, rgba::yellow, 20);
    return AnnotationDocument(pictureSize, std::nullopt,
                              {mark(Shape::Rectangle{{120, 80, 90, 70}, true}, rgba::blue), highlighter,
                               mark(Shape::Arrow{{300, 40}, {200, 200}, std::nullopt}, rgba::green, 6), stroke});
}

struct StrokeCase {
    const char* what;
    std::optional<LineStyle> lineStyle;
    std::optional<StrokeSmoothing> smoothing;
    double lineWidth;
    double zoom;
};

class GrowingStrokeTest : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(GrowingStrokeTest, EachStepLeavesTheLayerAsDrawingEveryMarkAfreshWould)
{
    const StrokeCase c = GetParam();
    const QTransform toDevice = QTransform::fromScale(c.zoom, c.zoom) * QTransform::fromTranslate(3, 2);
    Annotation stroke = mark(Shape::Pencil{{pointAt(0)}}, rgba::red, c.lineWidth);
    stroke.lineStyle = c.lineStyle;
    stroke.smoothing = c.smoothing;
    AnnotationDocument document = scene(stroke);

    AnnotationRenderer renderer;
    QImage layer = layerFor(toDevice);
    renderer.draw(document, picture(), layer, toDevice, false);
    GrowingStroke growing;
    int drawnBelow = 0;
    const GrowingStroke::DrawBelow below = [&](const QUuid& id) {
        ++drawnBelow;
        QImage image = layerFor(toDevice);
        renderer.draw(document, picture(), image, toDevice, false, {id});
        return image;
    };

    for (int i = 1; i <= 120; ++i) {
        AnnotationDocument next = document;
        next.annotations.last().shape.as<Shape::Pencil>()->points.append(pointAt(i));
        const std::optional<QRect> area = growing.changedArea(document, next, toDevice, layer.size());
        ASSERT_TRUE(area) << c.what << ", step " << i;
        ASSERT_TRUE(growing.follow(layer, document, next, toDevice, below)) << c.what << ", step " << i;
        const QImage expected = fresh(next, toDevice);
        if (i % 10 == 0) {
            // What it says will change holds every pixel that did.
            const QRect changed = differing(fresh(document, toDevice), expected);
            EXPECT_EQ(area->united(changed), *area) << c.what << ", step " << i;
        }
        document = std::move(next);
        if (i % 10 == 0 || i == 1) {
            ASSERT_EQ(largestDifference(layer, expected), 0) << c.what << ", step " << i;
        }
    }
    // The layer without the stroke was made once, at the first step.
    EXPECT_EQ(drawnBelow, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, GrowingStrokeTest,
    ::testing::Values(StrokeCase{"solid at 100 %", std::nullopt, std::nullopt, 8, 1},
                      StrokeCase{"solid at fit zoom", std::nullopt, std::nullopt, 8, 1600.0 / 3840},
                      StrokeCase{"thin, zoomed in, unsmoothed", LineStyle::solid, StrokeSmoothing::none, 2, 2.5},
                      StrokeCase{"strongly smoothed", LineStyle::solid, StrokeSmoothing::strong, 6, 1},
                      StrokeCase{"hand-drawn ink", LineStyle::pencil, std::nullopt, 10, 0.75}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return "case" + std::to_string(info.index); });

TEST(GrowingStrokeChangesTest, AnyOtherChangeOrACounterAboveIsLeftToAFullDraw)
{
    const QTransform toDevice;
    const Annotation stroke = mark(Shape::Pencil{{pointAt(0), pointAt(1), pointAt(2)}});
    const AnnotationDocument document = scene(stroke);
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
    AnnotationDocument withCounter = document;
    withCounter.annotations.insert(0, counterMark(pointAt(3), 1));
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
        {"a counter lies over the new end", withCounter, grown(withCounter)},
        {"the stroke is not on top", strokeBelow, grown(strokeBelow)},
        {"a picture edit came with it", document, pictureEdited},
        {"a dashed stroke", dashed, grown(dashed)},
    };
    for (const Case& c : cases) {
        GrowingStroke growing;
        QImage layer = fresh(c.before, toDevice);
        const QImage before = layer;
        EXPECT_FALSE(growing.changedArea(c.before, c.after, toDevice, layer.size())) << c.what;
        EXPECT_FALSE(growing.follow(layer, c.before, c.after, toDevice,
                                    [](const QUuid&) {
                                        ADD_FAILURE() << "nothing is drawn";
                                        return QImage();
                                    }))
            << c.what;
        EXPECT_EQ(layer, before) << c.what;
    }
}

} // namespace
} // namespace tarnwick
