#include "Tarnwick/Editor/Canvas/GrowingStroke.h"

#include "Tarnwick/EditorModel/Geometry/InkStrokes.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/EditorModel/Rendering/MarkShadow.h"
#include "Tarnwick/EditorModel/Rendering/ShapeDrawing.h"

#include <QPainter>

#include <algorithm>

namespace tarnwick {

namespace {

std::size_t pointsOf(VectorPath::Verb verb)
{
    switch (verb) {
    case VectorPath::Verb::move:
    case VectorPath::Verb::line:
        return 1;
    case VectorPath::Verb::quad:
        return 2;
    case VectorPath::Verb::cubic:
        return 3;
    case VectorPath::Verb::close:
        return 0;
    }
    return 0;
}

// The first element in which two paths differ; none when they are the same.
std::optional<std::size_t> firstDifference(const VectorPath& a, const VectorPath& b)
{
    const std::size_t shared = std::min(a.verbs().size(), b.verbs().size());
    std::size_t point = 0;
    for (std::size_t i = 0; i < shared; ++i) {
        const VectorPath::Verb verb = a.verbs()[i];
        if (verb != b.verbs()[i])
            return i;
        const std::size_t count = pointsOf(verb);
        if (!std::equal(a.points().begin() + qsizetype(point), a.points().begin() + qsizetype(point + count),
                        b.points().begin() + qsizetype(point)))
            return i;
        point += count;
    }
    if (a.verbs().size() == b.verbs().size())
        return std::nullopt;
    return shared;
}

// The box of a path's elements from `first` on and of the point the first starts from, which
// a cap or a join covers; for a fill also the start of that subpath, to which it closes.
QRectF tailBox(const VectorPath& path, std::size_t first, bool filled)
{
    std::optional<Point> current;
    std::optional<Point> subpathStart;
    std::size_t point = 0;
    QRectF box;
    const auto add = [&](Point p) { box |= QRectF(p.x, p.y, 0, 0).adjusted(-0.5, -0.5, 0.5, 0.5); };
    for (std::size_t i = 0; i < path.verbs().size(); ++i) {
        const VectorPath::Verb verb = path.verbs()[i];
        const std::size_t count = pointsOf(verb);
        if (i == first) {
            if (current)
                add(*current);
            if (filled && subpathStart)
                add(*subpathStart);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const Point p = path.points()[point + k];
            if (i >= first)
                add(p);
        }
        point += count;
        if (verb == VectorPath::Verb::move)
            subpathStart = path.points()[point - 1];
        if (count > 0)
            current = path.points()[point - 1];
        else if (verb == VectorPath::Verb::close)
            current = subpathStart;
    }
    // A path that only grew: where it ended, its cap is now a join.
    if (first >= path.verbs().size()) {
        if (current)
            add(*current);
        if (filled && subpathStart)
            add(*subpathStart);
    }
    return box;
}

QRect deviceRect(const QRectF& area, const QTransform& toDevice)
{
    return toDevice.mapRect(area).toAlignedRect();
}

// The only change is to the points of the topmost mark, a freehand stroke: the stroke before
// and after.
std::optional<std::pair<Annotation, Annotation>> grownStroke(const AnnotationDocument& before,
                                                              const AnnotationDocument& after)
{
    if (before.annotations.isEmpty() || before.annotations.size() != after.annotations.size()
        || before.imageSize != after.imageSize || before.crop != after.crop || before.pixelEdits != after.pixelEdits)
        return std::nullopt;
    const Annotation& from = before.annotations.last();
    const Annotation& to = after.annotations.last();
    // Dashes are laid out afresh for each device the stroke is drawn on: only whole strokes
    // come out the same.
    if (from.id != to.id || !from.shape.is<Shape::Pencil>() || !to.shape.is<Shape::Pencil>()
        || to.lineStyle == LineStyle::dashed)
        return std::nullopt;
    Annotation reshaped = from;
    reshaped.shape = to.shape;
    if (reshaped != to)
        return std::nullopt;
    if (!std::equal(before.annotations.begin(), before.annotations.end() - 1, after.annotations.begin()))
        return std::nullopt;
    return std::pair{from, to};
}

} // namespace

std::optional<QRect> GrowingStroke::changedArea(const AnnotationDocument& before, const AnnotationDocument& after,
                                                const QTransform& toDevice, QSize layer)
{
    const std::optional<Step> found = step(before, after, toDevice, layer);
    return found ? std::optional(found->area) : std::nullopt;
}

std::optional<GrowingStroke::Step> GrowingStroke::step(const AnnotationDocument& before,
                                                       const AnnotationDocument& after, const QTransform& toDevice,
                                                       QSize layer)
{
    auto stroke = grownStroke(before, after);
    if (!stroke)
        return std::nullopt;
    auto& [from, to] = *stroke;
    const Painted& old = painted(from);
    const Painted& now = painted(to);
    const QRect bounds(QPoint(), layer);
    // Ink that starts or stops being filled changes everywhere.
    const std::optional<std::size_t> first =
        old.filled == now.filled ? firstDifference(old.path, now.path) : std::optional<std::size_t>(0);
    if (!first)
        return Step{std::move(from), std::move(to), QRect()};
    const double halfWidth =
        std::max(old.filled ? 0 : std::abs(from.lineWidth), now.filled ? 0 : std::abs(to.lineWidth)) / 2;
    const QRectF changed = tailBox(old.path, *first, old.filled)
                               .united(tailBox(now.path, *first, now.filled))
                               .adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth);
    // Anti-aliased edges reach into the next device pixel.
    const QRect ink = deviceRect(changed, toDevice).adjusted(-2, -2, 2, 2);
    const MarkShadow::Spread shadow = MarkShadow::of(to.lineWidth).spread(toDevice);
    // The shadow of what changed lies up to its support around it, raised.
    const QRect area = ink.adjusted(-shadow.support, -shadow.support - shadow.rise, shadow.support, shadow.support)
                           .intersected(bounds);
    return Step{std::move(from), std::move(to), area};
}

const GrowingStroke::Painted& GrowingStroke::painted(const Annotation& mark)
{
    for (std::size_t i = 0; i < m_painted.size(); ++i) {
        if (m_painted[i] && m_painted[i]->mark == mark) {
            m_nextPainted = qsizetype(1 - i);
            return *m_painted[i];
        }
    }
    Painted made{mark, {}, false};
    // As the shape drawing paints a freehand stroke: hand-drawn ink filled, else the path stroked.
    const PathCache::Shared ink = mark.lineStyle == LineStyle::pencil ? InkStrokes::path(mark) : nullptr;
    if (ink) {
        made.path = *ink;
        made.filled = true;
    } else {
        made.path = mark.strokePath(mark.shape.as<Shape::Pencil>()->points);
    }
    std::optional<Painted>& slot = m_painted[std::size_t(m_nextPainted)];
    slot = std::move(made);
    m_nextPainted = 1 - m_nextPainted;
    return *slot;
}

bool GrowingStroke::follow(QImage& layer, const AnnotationDocument& before, const AnnotationDocument& after,
                           const QTransform& toDevice, const Drawing& drawing)
{
    const std::optional<Step> found = step(before, after, toDevice, layer.size());
    if (!found) {
        reset();
        return false;
    }
    const QRect bounds(QPoint(), layer.size());
    if (!(m_drawn && *m_drawn == found->from && m_toDevice == toDevice && m_below.size() == layer.size())) {
        // The layer as it would be without the stroke and what is drawn over it, drawn whole:
        // drawn in the same bands as the layer, its pixels come out the same.
        m_over = AnnotationRenderer::drawnOver(after, found->to.id);
        QSet<QUuid> without = m_over;
        without.insert(found->to.id);
        m_below = drawing.without(without);
        if (m_below.size() != layer.size()) {
            reset();
            return false;
        }
        m_toDevice = toDevice;
    }
    m_drawn = found->to;
    const QRect area = found->area;
    if (area.isEmpty())
        return true;

    // The stroke drawn as the renderer draws it on its own, over enough around the area for
    // its shadow there to come out the same.
    const MarkShadow::Spread shadow = MarkShadow::of(found->to.lineWidth).spread(toDevice);
    const QRect plane = area.adjusted(-shadow.support, -shadow.support, shadow.support, shadow.support + shadow.rise)
                            .intersected(bounds);
    QImage sprite(plane.size(), QImage::Format_ARGB32_Premultiplied);
    if (sprite.isNull()) {
        reset();
        return false;
    }
    sprite.fill(Qt::transparent);
    {
        QPainter painter(&sprite);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(toDevice * QTransform::fromTranslate(-plane.x(), -plane.y()));
        const MarkShadow::OwnLayer ownLayer;
        ShapeDrawing::draw(found->to, painter);
    }
    {
        QPainter painter(&layer);
        const double ratio = layer.devicePixelRatio();
        painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), m_below, area);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(area.topLeft(), sprite, area.translated(-plane.topLeft()));
    }
    // What is drawn over the stroke is laid down again over it, one mark after another as a
    // full draw does: blended as one layer, its pixels would differ by a level here and there.
    QSet<QUuid> over;
    for (const Annotation& mark : after.annotations) {
        if (m_over.contains(mark.id) && deviceRect(rects::toQt(AnnotationRenderer::reach(mark)), toDevice).intersects(area))
            over.insert(mark.id);
    }
    if (!over.isEmpty())
        drawing.only(layer, area, over);
    return true;
}

void GrowingStroke::reset()
{
    m_below = QImage();
    m_over.clear();
    m_drawn.reset();
}

} // namespace tarnwick
