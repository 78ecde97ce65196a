#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Geometry/PixelRect.h"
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
#include <cstring>
#include <vector>

namespace tarnwick {

namespace {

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
// under its stroke are laid beneath what the overlay holds there, so that it multiplies the
// redactions, the spotlight's dimming and the marks before it over the picture, as in an
// export, rather than the bare picture.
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
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.drawImage(r, pic, r);
    painter.restore();
}

// The smallest rect holding every pixel that is not fully transparent; empty for none.
QRect opaqueBounds(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < width && qAlpha(row[first]) == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (qAlpha(row[last]) == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Marks drawn once into an image of their own: all but the highlighter, which multiplies what
// lies beneath, and the redactions and spotlights, which the renderer draws itself.
bool hasSprite(const Annotation& mark)
{
    return !mark.shape.is<Shape::Highlighter>() && !mark.shape.is<Shape::Redact>()
        && !mark.shape.is<Shape::Spotlight>();
}

} // namespace

// Everything a mark can paint: its bounds (strokes, heads and ink included) grown by the reach
// of its shadow (3 deviations of 0.6 line widths, raised by 0.3), a label's glow and halo, a
// lens's shadow.
Rect AnnotationRenderer::reach(const Annotation& mark)
{
    double pad = 2.5 * std::max(std::abs(mark.lineWidth), 2.0) + 4;
    if (const auto* text = mark.shape.as<Shape::Text>())
        pad += 0.3 * std::abs(text->fontSize);
    if (const auto* magnifier = mark.shape.as<Shape::Magnifier>())
        pad += 0.3 * std::abs(magnifier->lens.width);
    return rects::grown(AnnotationGeometry::bounds(mark), pad);
}

QSet<QUuid> AnnotationRenderer::drawnOver(const AnnotationDocument& document, const QUuid& mark)
{
    const auto found = std::find_if(document.annotations.cbegin(), document.annotations.cend(),
                                    [&](const Annotation& each) { return each.id == mark; });
    if (found == document.annotations.cend())
        return {};
    QSet<QUuid> over;
    for (auto each = document.annotations.cbegin(); each != document.annotations.cend(); ++each) {
        const bool after = each > found;
        if (found->isCounter() ? each->isCounter() && after : each->isCounter() || after)
            over.insert(each->id);
    }
    return over;
}


struct AnnotationRenderer::Scene {
    QImage pic;
    Size imageSize;
    Rect pictureRect;
    Rect canvasRect;
    // The visible marks in document order, each with the area it can paint.
    QList<Annotation> marks;
    std::vector<Rect> reaches;
    std::vector<RedactionDrawing> redactions;
    // The dimmed area of all spotlights together; empty without any.
    QPainterPath spotlight;
    QHash<QUuid, LensPatch> lenses;
    // Per mark: its sprite and where it lies in device pixels; an empty rect for a mark off the
    // device; no image for marks drawn directly.
    std::vector<QRect> spriteRects;
    std::vector<std::optional<QImage>> sprites;
    // No memory for the sprite: the mark is drawn in place.
    std::vector<char> spriteFailed;
};

namespace {

// A magnifier's sprite holds its lens picture too, so it is made anew when that changes.
qint64 lensContent(const AnnotationRenderer::Scene& scene, const Annotation& mark)
{
    if (!mark.shape.is<Shape::Magnifier>())
        return 0;
    const auto found = scene.lenses.constFind(mark.id);
    return found != scene.lenses.cend() && found->image ? found->image->cacheKey() : 0;
}

// One mark as drawn in document order: a magnifier's lens under its rings.
void paintMark(const AnnotationRenderer::Scene& scene, const Annotation& mark, QPainter& painter)
{
    if (const auto* magnifier = mark.shape.as<Shape::Magnifier>())
        paintLens(*magnifier, scene.lenses.value(mark.id), painter);
    ShapeDrawing::draw(mark, painter);
}

} // namespace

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
                                                      const QSet<QUuid>& hidden, const QTransform& toDevice,
                                                      const QRect& device)
{
    Scene scene;
    scene.pic = pic;
    scene.imageSize = document.imageSize;
    scene.pictureRect = document.pictureRect();
    scene.canvasRect = document.canvasRect();
    QList<Annotation> redactions;
    QList<Rect> spotlights;
    for (const Annotation& mark : document.annotations) {
        if (hidden.contains(mark.id))
            continue;
        scene.marks.append(mark);
        scene.reaches.push_back(reach(mark));
        if (mark.shape.is<Shape::Redact>())
            redactions.append(mark);
        else if (const auto* spotlight = mark.shape.as<Shape::Spotlight>())
            spotlights.append(spotlight->rect);
    }
    if (!spotlights.isEmpty()) {
        const Rect canvas = rects::united({0, 0, scene.imageSize.width, scene.imageSize.height}, scene.canvasRect);
        scene.spotlight = ShapeDrawing::spotlightPath(spotlights, canvas);
    }
    for (const Annotation& redaction : redactions) {
        if (auto prepared = RedactionDrawing::prepare(redaction, pic, m_effects))
            scene.redactions.push_back(std::move(*prepared));
    }
    for (const Annotation& mark : scene.marks) {
        if (const auto* magnifier = mark.shape.as<Shape::Magnifier>())
            scene.lenses.insert(mark.id, lensPatch(mark, magnifier->source, pic, redactions));
    }
    makeSprites(scene, toDevice, device);
    return scene;
}

void AnnotationRenderer::makeSprites(Scene& scene, const QTransform& toDevice, const QRect& device)
{
    const qsizetype count = scene.marks.size();
    scene.spriteRects.assign(std::size_t(count), QRect());
    scene.sprites.assign(std::size_t(count), std::nullopt);
    scene.spriteFailed.assign(std::size_t(count), 0);
    std::vector<int> missing;
    QSet<QUuid> used;
    QSet<QUuid> shown;
    for (qsizetype i = 0; i < count; ++i) {
        const Annotation& mark = scene.marks[i];
        shown.insert(mark.id);
        // The highlighter multiplies what lies beneath and must be drawn there.
        if (!hasSprite(mark))
            continue;
        const QRect rect = toDevice.mapRect(rects::toQt(scene.reaches[std::size_t(i)])).toAlignedRect() & device;
        scene.spriteRects[std::size_t(i)] = rect;
        if (rect.isEmpty())
            continue;
        used.insert(mark.id);
        const auto found = m_sprites.constFind(mark.id);
        const qint64 content = lensContent(scene, mark);
        if (found != m_sprites.cend() && found->reach == rect && found->toDevice == toDevice
            && found->content == content && found->mark == mark) {
            scene.spriteRects[std::size_t(i)] = found->rect;
            scene.sprites[std::size_t(i)] = found->image;
        } else {
            missing.push_back(int(i));
        }
    }
    // Sprites of hidden marks stay: a draw that leaves some out is followed by one with them.
    m_sprites.removeIf([&](const auto& item) { return shown.contains(item.key()) && !used.contains(item.key()); });
    // Fonts are registered before any thread draws a label.
    LabelFont::family();
    std::vector<QRect> reaches(missing.size());
    for (std::size_t k = 0; k < missing.size(); ++k)
        reaches[k] = scene.spriteRects[std::size_t(missing[k])];
    ParallelRows::run(int(missing.size()), 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const std::size_t i = std::size_t(missing[std::size_t(k)]);
            const QRect& rect = scene.spriteRects[i];
            QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
            if (image.isNull()) {
                scene.spriteFailed[i] = 1;
                continue;
            }
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(toDevice * QTransform::fromTranslate(-rect.x(), -rect.y()));
            const MarkShadow::OwnLayer ownLayer;
            paintMark(scene, scene.marks[qsizetype(i)], painter);
            painter.end();
            // Cut to what was painted: every redraw blends the whole sprite.
            const QRect inked = opaqueBounds(image);
            scene.spriteRects[i] = inked.translated(rect.topLeft());
            scene.sprites[i] = inked.size() == image.size() ? std::move(image) : image.copy(inked);
        }
    });
    for (std::size_t k = 0; k < missing.size(); ++k) {
        const std::size_t i = std::size_t(missing[k]);
        if (const auto& image = scene.sprites[i]) {
            const Annotation& mark = scene.marks[qsizetype(i)];
            m_sprites.insert(mark.id,
                             Sprite{mark, toDevice, lensContent(scene, mark), reaches[k], scene.spriteRects[i], *image});
        }
    }
}

void AnnotationRenderer::paint(const Scene& scene, QPainter& painter, bool drawBase, const QTransform& deviceToPainter)
{
    // Marks wholly outside what the painter can reach are skipped (bands of an export).
    const QRectF reachable = painter.hasClipping()
        ? painter.clipBoundingRect()
        : painter.deviceTransform().inverted().mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
    const auto visible = [&](qsizetype i) { return rects::toQt(scene.reaches[std::size_t(i)]).intersects(reachable); };
    painter.setRenderHint(QPainter::Antialiasing);

    if (drawBase) {
        // White where the canvas passes the picture: under the ink of marks outside it and
        // the margin beyond, which holds their shadows.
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
    if (!scene.spotlight.isEmpty()) {
        // A path fills from caches it makes lazily and unguarded: bands drawn at once each
        // fill a path of their own, copied element by element.
        QPainterPath own;
        own.addPath(scene.spotlight);
        own.setFillRule(scene.spotlight.fillRule());
        ShapeDrawing::fillSpotlight(own, painter);
    }
    const auto drawMark = [&](qsizetype i) {
        const std::size_t k = std::size_t(i);
        if (const auto& sprite = scene.sprites[k]) {
            painter.save();
            painter.setWorldTransform(deviceToPainter);
            painter.drawImage(scene.spriteRects[k].topLeft(), *sprite);
            painter.restore();
        } else if (!hasSprite(scene.marks[i]) || scene.spriteFailed[k]) {
            // Drawn in place: a highlighter, or a mark whose sprite could not be made.
            paintMark(scene, scene.marks[i], painter);
        }
    };
    for (qsizetype i = 0; i < scene.marks.size(); ++i) {
        const Annotation& mark = scene.marks[i];
        if (mark.isCounter() || !visible(i))
            continue;
        if (const auto* highlighter = mark.shape.as<Shape::Highlighter>(); highlighter && !drawBase)
            paintUnderHighlighter(mark, *highlighter, scene.pic, painter);
        drawMark(i);
    }
    for (qsizetype i = 0; i < scene.marks.size(); ++i) {
        if (scene.marks[i].isCounter() && visible(i))
            drawMark(i);
    }
}

void AnnotationRenderer::draw(const AnnotationDocument& document, const QImage& base, QPainter& painter,
                              bool drawBase, const QSet<QUuid>& hidden, const std::optional<QImage>& picture)
{
    forgetMissing(document);
    const QImage pic = picture ? *picture : this->picture(document, base, hidden);
    const double ratio = painter.device()->devicePixelRatio();
    const Scene scene =
        prepare(document, pic, hidden, painter.deviceTransform(), pixelRects::devicePixels(*painter.device()));
    painter.save();
    paint(scene, painter, drawBase, QTransform::fromScale(1 / ratio, 1 / ratio));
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

void AnnotationRenderer::draw(const AnnotationDocument& document, const QImage& base, QImage& target,
                              const QTransform& toTarget, bool drawBase, const QSet<QUuid>& hidden,
                              const std::optional<QImage>& picture)
{
    drawBands(document, base, target, toTarget, drawBase, hidden, picture, false);
}

void AnnotationRenderer::drawWithin(const AnnotationDocument& document, const QImage& base, QImage& target,
                                    const QTransform& toTarget, const QRect& area, const QSet<QUuid>& hidden,
                                    const std::optional<QImage>& picture)
{
    const QRect device(QPoint(), target.size());
    const QRect within = area & device;
    if (target.isNull() || within.isEmpty())
        return;
    forgetMissing(document);
    const QImage pic = picture ? *picture : this->picture(document, base, hidden);
    // Sprites made for the whole image, as a full draw makes them, are laid down the same way.
    const Scene scene = prepare(document, pic, hidden, toTarget, device);
    QImage pixels(target.bits(), target.width(), target.height(), target.bytesPerLine(), target.format());
    QPainter painter(&pixels);
    painter.setClipRect(within);
    painter.setWorldTransform(toTarget);
    paint(scene, painter, false, QTransform());
}

void AnnotationRenderer::drawBands(const AnnotationDocument& document, const QImage& base, QImage& target,
                                   const QTransform& toTarget, bool drawBase, const QSet<QUuid>& hidden,
                                   const std::optional<QImage>& picture, bool clear)
{
    if (target.isNull())
        return;
    forgetMissing(document);
    const QImage pic = picture ? *picture : this->picture(document, base, hidden);
    const Scene scene = prepare(document, pic, hidden, toTarget, QRect(QPoint(), target.size()));
    // Each band is an image of its own over the target's rows, with a painter of its own.
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    ParallelRows::run(target.height(), 48, [&](int begin, int end) {
        if (clear)
            std::memset(bits + begin * stride, 0, std::size_t(end - begin) * std::size_t(stride));
        QImage band(bits + begin * stride, target.width(), end - begin, stride, target.format());
        QPainter painter(&band);
        const QTransform toBand = QTransform::fromTranslate(0, -begin);
        painter.setWorldTransform(toTarget * toBand);
        paint(scene, painter, drawBase, toBand);
    });
}

std::optional<QImage> AnnotationRenderer::exportImage(const AnnotationDocument& document, const QImage& base)
{
    const QRect rect = pixelRects::integral(document.canvasRect());
    if (rect.isEmpty())
        return std::nullopt;
    // An unedited picture in the standard form is its own export: no second picture to clear
    // and draw, which at 4K is 33 MB of fresh memory each time an editor opens.
    if (!document.isEdited() && document.fits(base) && base.format() == Bitmap::standardFormat
        && base.colorSpace() == Bitmap::colorSpaceFor(base.colorSpace()) && base.devicePixelRatio() == 1)
        return base;
    // A transparent standard bitmap, cleared by the bands that draw it rather than first.
    QImage canvas(rect.size(), Bitmap::standardFormat);
    if (canvas.isNull())
        return std::nullopt;
    canvas.setColorSpace(Bitmap::colorSpaceFor(base.colorSpace()));
    drawBands(document, base, canvas, QTransform::fromTranslate(-rect.x(), -rect.y()), true, {}, std::nullopt, true);
    return canvas;
}

void AnnotationRenderer::forgetMissing(const AnnotationDocument& document)
{
    QSet<QUuid> ids;
    for (const Annotation& mark : document.annotations)
        ids.insert(mark.id);
    m_effects.keepOnly(ids);
    m_lensPatches.removeIf([&](const auto& item) { return !ids.contains(item.key()); });
    m_sprites.removeIf([&](const auto& item) { return !ids.contains(item.key()); });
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
