// The canvas's drawing: the picture and the marks as cached layers, then the decorations.
#include "Tarnwick/Editor/Canvas/CanvasView.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Editor/Canvas/CanvasDecorations.h"
#include "Tarnwick/Editor/Canvas/MarksDamage.h"
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/EditorModel/Rendering/PointerDrawing.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace tarnwick {

namespace {

constexpr double pictureOpacityOfMarks = 0.3;
constexpr double shadowRadius = 12;

// Viewport-sized and made again for each new view: a screen-sized one in huge pages.
QImage transparentImage(QSize size, double ratio)
{
    // QSize times a factor rounds: 301 by 200 at ratio 1.5 gives 452 by 300 device pixels. If the
    // bitmap cannot be made the result is a null image, which callers must expect.
    QImage image = Bitmap::zeroed(size * ratio, QImage::Format_ARGB32_Premultiplied).value_or(QImage());
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

void CanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    const double m = magnification();
    const QRectF canvas(canvasOrigin(), QSizeF(layout.size.width * m, layout.size.height * m));
    // The viewport is marked as painting itself opaquely, so Qt does not erase it first; whatever
    // lies outside the canvas must be filled here or old pixels remain.
    QRegion around(viewport()->rect());
    around -= canvas.toAlignedRect();
    for (const QRect& part : around)
        painter.fillRect(part, palette().color(QPalette::Window));
    // From here on the call order is the stacking order, from the shadow at the bottom to the
    // loupe on top.
    paintCanvasBackground(painter, canvas);
    paintPicture(painter, canvas);
    paintMarks(painter);
    paintEditingPlate(painter);
    paintDecorations(painter);
    m_loupe.paint(painter);
}

void CanvasView::paintCanvasBackground(QPainter& painter, const QRectF& canvas)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A soft shadow around the canvas: rings only, so that a large canvas costs no more.
    for (int ring = 1; ring <= 6; ++ring) {
        // The pen is 2 wide and centred on each ring: ring 1 grows by 1 and covers 0 to 2, ring 6
        // grows by 11 and covers 10 to 12. Alpha falls from 9 to 4, so the shadow fades outwards
        // without gaps.
        const double grow = shadowRadius * (ring - 0.5) / 6;
        painter.setPen(QPen(QColor(0, 0, 0, 10 - ring), shadowRadius / 6));
        painter.drawRoundedRect(canvas.adjusted(-grow, -grow, grow, grow), grow, grow);
    }
    painter.restore();
    const bool cropping = margin() > 0;
    const QColor base = palette().color(QPalette::Base);
    const QColor tint = cropping ? QColor(128, 128, 128, qRound(0.35 * 255)) : QColor(0, 0, 0, qRound(0.05 * 255));
    // The tint over the base, mixed once instead of painted twice.
    const double a = tint.alphaF();
    painter.fillRect(canvas, QColor::fromRgbF(base.redF() * (1 - a) + tint.redF() * a,
                                              base.greenF() * (1 - a) + tint.greenF() * a,
                                              base.blueF() * (1 - a) + tint.blueF() * a));
}

void CanvasView::paintPicture(QPainter& painter, const QRectF& canvas)
{
    const QTransform toView = toViewport();
    const AnnotationDocument& document = m_session.document();
    const bool cropping = margin() > 0;
    const QRectF image = toView.mapRect(QRectF(0, 0, document.imageSize.width, document.imageSize.height));
    const Rect picture = document.pictureRect();
    // With the crop tool the picture may show out to the edge of the canvas, margin included;
    // otherwise it is held to pictureRect().
    const QRectF clip = cropping ? canvas : toView.mapRect(QRectF(picture.x, picture.y, picture.width, picture.height));
    // White paper where the canvas reaches beyond the picture.
    if (!cropping && clip != canvas) {
        QPainterPath paper;
        // Under the odd-even rule the area inside both rectangles stays unfilled, so just the part
        // of the canvas outside the picture turns white.
        paper.setFillRule(Qt::OddEvenFill);
        paper.addRect(canvas);
        paper.addRect(clip);
        painter.fillPath(paper, Qt::white);
    }

    const QImage composed = m_session.picture();
    const QSize size = viewport()->size();
    const double ratio = viewport()->devicePixelRatioF();
    PictureCache& cache = m_pictureCache;
    // A layer of another zoom stands in for the same picture alone; a changed picture is drawn
    // anew even while the zoom moves.
    if (cache.picture == composed.cacheKey() && cache.transform != toView
        && paintScaled(painter, cache.image, cache.transform))
        return;
    // QImage gets a new cacheKey() when its pixels are modified, so comparing keys stands in for
    // comparing pixels.
    if (cache.picture != composed.cacheKey() || cache.transform != toView || cache.size != size || cache.clip != clip) {
        cache = {composed.cacheKey(), toView, size, clip, transparentImage(size, ratio)};
        QPainter layer(&cache.image);
        layer.setClipRect(clip.intersected(QRectF(QPointF(), QSizeF(size))));
        // Pixels stay sharp when zoomed in, and are averaged when zoomed out.
        layer.setRenderHint(QPainter::SmoothPixmapTransform, image.width() < composed.width() / ratio);
        // Just the visible part is drawn, from the matching part of the source. With the picture
        // at x -300, shown 1000 wide and 2000 pixels across, viewport x 0 maps to (0 + 300) * 2 =
        // source x 600.
        const QRectF visible = image.intersected(QRectF(QPointF(), QSizeF(size)));
        if (!visible.isEmpty()) {
            const QTransform toImage = QTransform::fromTranslate(-image.x(), -image.y())
                * QTransform::fromScale(composed.width() / image.width(), composed.height() / image.height());
            layer.drawImage(visible, composed, toImage.mapRect(visible));
        }
    }
    painter.drawImage(QPointF(), cache.image);
}

void CanvasView::paintMarks(QPainter& painter)
{
    const AnnotationDocument& document = m_session.document();
    // Without marks there is nothing to draw, nor a viewport-sized layer to fill and hold.
    if (document.annotations.isEmpty()) {
        m_marksCache = {};
        // The stroke's state belongs to the layer just dropped, so it goes with it.
        m_growingStroke.reset();
        return;
    }
    // The text being edited is left out of the layer, because paintEditingPlate() draws its plate
    // on every paint and it would otherwise appear twice.
    QSet<QUuid> hidden;
    if (const auto& editing = m_session.editingTextID())
        hidden.insert(*editing);
    std::optional<QImage> frozen;
    // Tests the pointer rather than calling pictureInteraction(), so that painting does not create
    // the object. The key of the frozen picture, or 0 without one, takes part in the cache test
    // below.
    if (m_session.mode() == EditorMode::picture && m_picture)
        frozen = m_picture->frozenPicture();
    const QTransform toView = toViewport();
    const QSize size = viewport()->size();
    const double ratio = viewport()->devicePixelRatioF();
    const qint64 frozenKey = frozen ? frozen->cacheKey() : 0;
    MarksCache& cache = m_marksCache;
    painter.save();
    // In picture mode the marks are one faded layer: overlaps do not add up.
    if (m_session.mode() == EditorMode::picture)
        painter.setOpacity(pictureOpacityOfMarks);
    // The cache keeps its old transform and document here, so a later paint still notices what has
    // changed.
    if (cache.document && cache.transform != toView && paintScaled(painter, cache.image, cache.transform)) {
        painter.restore();
        return;
    }
    const bool sameView = cache.document && cache.hidden == hidden && cache.transform == toView && cache.size == size
        && cache.frozen == frozenKey;
    const QTransform toDevice = toView * QTransform::fromScale(ratio, ratio);
    GrowingStroke::Drawing drawing;
    drawing.without = [&](const QSet<QUuid>& without) {
        QImage layer = transparentImage(size, ratio);
        if (layer.isNull())
            return layer;
        m_session.renderer().draw(document, m_session.base(), layer, toDevice, false, hidden | without, frozen);
        // toDevice already contains the ratio, so the layer is handed over with ratio 1, measured
        // in device pixels.
        layer.setDevicePixelRatio(1);
        return layer;
    };
    drawing.only = [&](QImage& layer, const QRect& area, const QSet<QUuid>& only) {
        // The renderer takes the marks to leave out, so the set is turned round: with marks A, B
        // and C and `only` holding C, A and B are excluded, along with whatever was hidden before.
        QSet<QUuid> others = hidden;
        for (const Annotation& mark : document.annotations) {
            if (!only.contains(mark.id))
                others.insert(mark.id);
        }
        m_session.renderer().drawWithin(document, m_session.base(), layer, toDevice, area, others, frozen);
    };
    // Kept stroke state is of no use under a changed view. Otherwise follow() works on the cached
    // image itself; when it returns true the document is recorded at once, so that the next step
    // is measured from this one.
    if (!sameView) {
        m_growingStroke.reset();
    } else if (m_growingStroke.follow(cache.image, *cache.document, document, toDevice, drawing)) {
        cache.document = document;
        painter.drawImage(QPointF(), cache.image);
        painter.restore();
        return;
    }
    // The cached document is dereferenced just when sameView holds, which includes that it exists.
    const MarksDamage damage = sameView ? MarksDamage::between(*cache.document, document)
                                        : MarksDamage{MarksDamage::Kind::everything, {}};
    // Without damage neither branch runs and the layer is laid down as it is.
    if (damage.kind == MarksDamage::Kind::everything) {
        cache = {document, hidden, frozenKey, toView, size, transparentImage(size, ratio)};
        if (!document.annotations.isEmpty())
            m_session.renderer().draw(document, m_session.base(), cache.image,
                                      toView * QTransform::fromScale(ratio, ratio), false, hidden, frozen);
    } else if (damage.kind == MarksDamage::Kind::area) {
        // Only where marks changed: cleared, then every mark drawn again within it, in order.
        cache.document = document;
        const QRectF changed =
            toView.mapRect(QRectF(damage.area.x, damage.area.y, damage.area.width, damage.area.height));
        QPainter layer(&cache.image);
        // One unit more on each side takes in pixels that an edge partly covers. The clip stays on
        // for the redraw: translucent marks reaching beyond the area would otherwise be painted
        // over themselves and grow denser.
        layer.setClipRect(changed.adjusted(-1, -1, 1, 1));
        layer.setCompositionMode(QPainter::CompositionMode_Clear);
        layer.fillRect(changed.adjusted(-1, -1, 1, 1), Qt::transparent);
        // Must be set back before the marks are drawn, as in Clear mode they would erase. The
        // transform follows the fill because `changed` is already in viewport units.
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.setTransform(toView);
        m_session.renderer().draw(document, m_session.base(), layer, false, hidden, frozen);
    }
    painter.drawImage(QPointF(), cache.image);
    painter.restore();
}

bool CanvasView::paintScaled(QPainter& painter, const QImage& layer, const QTransform& madeFor)
{
    // Also a layer made before scroll bars came or went, for another viewport size: only the
    // preview's edges differ, and they are drawn sharp with the rest once the zoom rests.
    if (!m_zoomSettle.isActive() || !madeFor.isInvertible())
        return false;
    painter.save();
    // Takes a point of the layer back to its picture pixel and on to its present place: made at
    // zoom 1 and shown at zoom 2, both with origin 0, point 100 lands at 200.
    painter.setTransform(madeFor.inverted() * toViewport(), true);
    painter.drawImage(QPointF(), layer);
    painter.restore();
    // Tells settleZoom() that a sharp repaint is due.
    m_drawnScaled = true;
    return true;
}

void CanvasView::paintEditingPlate(QPainter& painter)
{
    const auto& editing = m_session.editingTextID();
    const auto mark = editing ? m_session.document().annotation(*editing) : std::nullopt;
    const auto* text = mark ? mark->shape.as<tarnwick::Shape::Text>() : nullptr;
    // Also leaves when the edited mark is no longer in the document or is not a text.
    if (!text)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toViewport(), true);
    if (m_session.mode() == EditorMode::picture)
        painter.setOpacity(pictureOpacityOfMarks);
    if (mark->pointer)
        PointerDrawing::draw(*mark, painter);
    // Taken from the mark's id, so every repaint passes the same seed; other line styles pass
    // none.
    const std::optional<QUuid> seed =
        mark->lineStyle == LineStyle::pencil ? std::optional(mark->id) : std::nullopt;
    TextLayout::drawPlate(painter, text->origin, text->string, text->fontSize, text->style, mark->color,
                          PointerDrawing::plateTail(*mark), seed);
    painter.restore();
}

void CanvasView::paintDecorations(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    CanvasDecorations decorations(painter, toViewport(), palette().color(QPalette::Highlight));
    // One kind of decoration is drawn at a time. The crop tool without a pending crop falls
    // through to the selection of marks.
    if (m_session.mode() == EditorMode::picture) {
        const auto area = m_session.pictureSelectionRect();
        if (area && !m_session.editingTextID())
            decorations.pictureSelection(*area);
    } else if (m_session.tool() == EditorTool::crop && m_session.pendingCrop()) {
        decorations.crop(*m_session.pendingCrop(), m_session.document().imageSize);
    } else {
        decorations.selection(m_session.document(), m_session.selection(), m_session.editingTextID());
    }
    painter.restore();
}

} // namespace tarnwick
