#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include "Tarnwick/Core/Bitmap.h"
#include "Tarnwick/Core/PixelRect.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/LabelFont.h"
#include "Tarnwick/EditorModel/Rendering/MarkShadow.h"
#include "Tarnwick/EditorModel/Rendering/ParallelRows.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/EditorModel/Rendering/RedactionDrawing.h"
#include "Tarnwick/EditorModel/Rendering/ShapeDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

// Everything a mark can paint, its shadow and a label's glow included, in picture pixels.
Rect reach(const Annotation& mark)
{
    double pad = 4 * std::max(mark.lineWidth, 2.0) + 8;
    if (const auto* text = mark.shape.as<Shape::Text>())
        pad += 0.5 * std::abs(text->fontSize);
    if (const auto* magnifier = mark.shape.as<Shape::Magnifier>())
        pad += 0.3 * std::abs(magnifier->lens.width);
    return rects::grown(AnnotationGeometry::bounds(mark), pad);
}

// The magnifier's white disc under its soft shadow, and the enlarged picture inside it.
void paintLens(const Shape::Magnifier& magnifier, const AnnotationRenderer::LensPatch& patch, QPainter& painter)
{
    const Rect source = magnifier.source.standardized();
    const Rect lens = magnifier.lens.standardized();
    const QRectF lensRect = rects::toQt(lens);
    if (source.width > 0 && source.height > 0) {
        const MarkShadow shadow{0.08 * lens.width, 0.02 * lens.width, 0.35};
        shadow.draw(painter, rects::grown(lens, 0.3 * lens.width + 2), [&](QPainter& onLayer) {
            onLayer.setRenderHint(QPainter::Antialiasing);
            QPainterPath disc;
            disc.addEllipse(lensRect);
            onLayer.fillPath(disc, Qt::white);
        });
    }
    if (!patch.image || !(source.width > 0))
        return;
    const double s = lens.width / source.width;
    const QRectF destination(lens.minX() + s * (patch.covered.x() - source.minX()),
                             lens.minY() + s * (patch.covered.y() - source.minY()), s * patch.covered.width(),
                             s * patch.covered.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(lensRect);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(destination, *patch.image);
    painter.restore();
}

// On the transparent overlay the highlighter has nothing to multiply: the picture's pixels
// under its stroke are laid down first.
void paintUnderHighlighter(const Annotation& mark, const Shape::Highlighter& highlighter, const QImage& pic,
                           QPainter& painter)
{
    const VectorPath path =
        PathSmoothing::path(highlighter.points, mark.smoothing.value_or(StrokeSmoothing::normal), mark.lineWidth);
    QPainterPathStroker stroker;
    stroker.setWidth(5 * mark.lineWidth);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    QPainterPath outline = stroker.createStroke(path.toPainterPath());
    outline.setFillRule(Qt::WindingFill);
    const QRectF box = outline.boundingRect();
    const QRect r = pixelRects::clipped({box.x(), box.y(), box.width(), box.height()}, pic.size());
    if (r.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.drawImage(r, pic, r);
    painter.restore();
}

} // namespace

struct AnnotationRenderer::Scene {
    QImage pic;
    Size imageSize;
    Rect pictureRect;
    Rect canvasRect;
    // The visible marks in document order, each with the area it can paint.
    QList<Annotation> marks;
    std::vector<Rect> reaches;
    std::vector<RedactionDrawing> redactions;
    QList<Rect> spotlights;
    QHash<QUuid, LensPatch> lenses;
};

AnnotationRenderer::AnnotationRenderer() : AnnotationRenderer(RedactionEffects::Options{})
{
}

AnnotationRenderer::AnnotationRenderer(RedactionEffects::Options effects) : m_effects(std::move(effects))
{
}

QImage AnnotationRenderer::picture(const AnnotationDocument& document, const QImage& base, const QSet<QUuid>& hidden)
{
    return m_pixels.picture(base, document.pixelEdits, hidden);
}

AnnotationRenderer::Scene AnnotationRenderer::prepare(const AnnotationDocument& document, const QImage& pic,
                                                      const QSet<QUuid>& hidden)
{
    Scene scene;
    scene.pic = pic;
    scene.imageSize = document.imageSize;
    scene.pictureRect = document.pictureRect();
    scene.canvasRect = document.canvasRect();
    QList<Annotation> redactions;
    for (const Annotation& mark : document.annotations) {
        if (hidden.contains(mark.id))
            continue;
        scene.marks.append(mark);
        scene.reaches.push_back(reach(mark));
        if (mark.shape.is<Shape::Redact>())
            redactions.append(mark);
        else if (const auto* spotlight = mark.shape.as<Shape::Spotlight>())
            scene.spotlights.append(spotlight->rect);
    }
    for (const Annotation& redaction : redactions) {
        if (auto prepared = RedactionDrawing::prepare(redaction, pic, m_effects))
            scene.redactions.push_back(std::move(*prepared));
    }
    for (const Annotation& mark : scene.marks) {
        if (const auto* magnifier = mark.shape.as<Shape::Magnifier>())
            scene.lenses.insert(mark.id, lensPatch(mark, magnifier->source, pic, redactions));
    }
    return scene;
}

void AnnotationRenderer::paint(const Scene& scene, QPainter& painter, bool drawBase)
{
    // Marks wholly outside what the painter can reach are skipped (bands of an export).
    const QRectF reachable = painter.hasClipping()
        ? painter.clipBoundingRect()
        : painter.deviceTransform().inverted().mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
    const auto visible = [&](qsizetype i) { return rects::toQt(scene.reaches[std::size_t(i)]).intersects(reachable); };
    painter.setRenderHint(QPainter::Antialiasing);

    if (drawBase) {
        if (!(scene.canvasRect == scene.pictureRect)) {
            QPainterPath margin;
            margin.addRect(rects::toQt(scene.canvasRect));
            margin.addRect(rects::toQt(scene.pictureRect));
            margin.setFillRule(Qt::OddEvenFill);
            painter.fillPath(margin, Qt::white);
        }
        painter.save();
        painter.setClipRect(rects::toQt(scene.pictureRect), Qt::IntersectClip);
        painter.drawImage(QRectF(0, 0, scene.imageSize.width, scene.imageSize.height), scene.pic);
        painter.restore();
    }
    for (const RedactionDrawing& redaction : scene.redactions)
        redaction.paint(painter);
    if (!scene.spotlights.isEmpty()) {
        const Rect canvas = rects::united({0, 0, scene.imageSize.width, scene.imageSize.height}, scene.canvasRect);
        ShapeDrawing::spotlight(scene.spotlights, canvas, painter);
    }
    for (qsizetype i = 0; i < scene.marks.size(); ++i) {
        const Annotation& mark = scene.marks[i];
        if (mark.isCounter() || !visible(i))
            continue;
        if (const auto* magnifier = mark.shape.as<Shape::Magnifier>())
            paintLens(*magnifier, scene.lenses.value(mark.id), painter);
        else if (const auto* highlighter = mark.shape.as<Shape::Highlighter>(); highlighter && !drawBase)
            paintUnderHighlighter(mark, *highlighter, scene.pic, painter);
        ShapeDrawing::draw(mark, painter);
    }
    for (qsizetype i = 0; i < scene.marks.size(); ++i) {
        if (scene.marks[i].isCounter() && visible(i))
            ShapeDrawing::draw(scene.marks[i], painter);
    }
}

void AnnotationRenderer::draw(const AnnotationDocument& document, const QImage& base, QPainter& painter,
                              bool drawBase, const QSet<QUuid>& hidden, const std::optional<QImage>& picture)
{
    forgetMissing(document);
    const QImage pic = picture ? *picture : this->picture(document, base, hidden);
    const Scene scene = prepare(document, pic, hidden);
    painter.save();
    paint(scene, painter, drawBase);
    painter.restore();
}

const AnnotationRenderer::LensPatch& AnnotationRenderer::lensPatch(const Annotation& magnifier, const Rect& source,
                                                                   const QImage& base,
                                                                   const QList<Annotation>& redactions)
{
    if (const auto found = m_lensPatches.constFind(magnifier.id); found != m_lensPatches.cend()
        && found->base == base.cacheKey() && found->source == source && found->redactions == redactions)
        return *found;
    LensPatch patch{source, redactions, base.cacheKey(), {}, std::nullopt};
    const QRect covered = pixelRects::clipped(source, base.size());
    if (!covered.isEmpty()) {
        patch.covered = covered;
        if (std::optional<QImage> image = Bitmap::topLeftContext(covered.width(), covered.height(), base.colorSpace())) {
            QPainter painter(&*image);
            painter.translate(-covered.x(), -covered.y());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(covered, base, covered);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const Rect coveredRect = pixelRects::fromQt(covered);
            for (const Annotation& redaction : redactions) {
                if (AnnotationGeometry::bounds(redaction).intersection(coveredRect))
                    RedactionDrawing::draw(redaction, base, m_effects, painter);
            }
            painter.end();
            patch.image = std::move(*image);
        }
    }
    return *m_lensPatches.insert(magnifier.id, std::move(patch));
}

std::optional<QImage> AnnotationRenderer::exportImage(const AnnotationDocument& document, const QImage& base)
{
    const QRect rect = pixelRects::integral(document.canvasRect());
    std::optional<QImage> canvas = Bitmap::topLeftContext(rect.width(), rect.height(), base.colorSpace());
    if (!canvas)
        return std::nullopt;
    forgetMissing(document);
    const Scene scene = prepare(document, picture(document, base, {}), {});
    // Fonts are registered before any band draws a label.
    LabelFont::family();
    // Bands of rows drawn side by side, each by a painter of its own on its rows of the canvas.
    uchar* bits = canvas->bits();
    const qsizetype stride = canvas->bytesPerLine();
    ParallelRows::run(canvas->height(), 48, [&](int begin, int end) {
        QImage band(bits + begin * stride, canvas->width(), end - begin, stride, canvas->format());
        QPainter painter(&band);
        painter.translate(-rect.x(), -rect.y() - begin);
        paint(scene, painter, true);
    });
    return canvas;
}

void AnnotationRenderer::forgetMissing(const AnnotationDocument& document)
{
    QSet<QUuid> ids;
    for (const Annotation& mark : document.annotations)
        ids.insert(mark.id);
    m_effects.keepOnly(ids);
    m_lensPatches.removeIf([&](const auto& item) { return !ids.contains(item.key()); });
}

std::optional<QImage> AnnotationRenderer::preview(const QList<Annotation>& marks, Size size)
{
    const int width = saturatedPixel(std::floor(size.width));
    const int height = saturatedPixel(std::floor(size.height));
    std::optional<QImage> canvas = Bitmap::topLeftContext(width, height);
    std::optional<QImage> base = Bitmap::context(width, height);
    if (!canvas || !base)
        return std::nullopt;
    AnnotationDocument document(size, std::nullopt, marks);
    document.pointScale = 2;
    AnnotationRenderer renderer;
    QPainter painter(&*canvas);
    renderer.draw(document, *base, painter, false);
    painter.end();
    return canvas;
}

std::optional<QImage> AnnotationRenderer::edited(const QImage& image, const std::optional<QByteArray>& projectData,
                                                 double scale, RedactionEffects::Options effects)
{
    if (!projectData)
        return image;
    ModelResult<AnnotationDocument> read = AnnotationDocument::fromProjectData(*projectData);
    if (!read)
        return image;
    AnnotationDocument document = std::move(read).value();
    if (!document.fits(image) || !document.isEdited())
        return image;
    document.pointScale = scale;
    return AnnotationRenderer(std::move(effects)).exportImage(document, image);
}

} // namespace tarnwick
