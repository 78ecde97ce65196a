/*
 * Draws pixel edits over a base picture and remembers bitmaps, so that repeated calls with nearly
 * the same edits stay cheap. picture() drops hidden edits, then looks for a bitmap of all but the
 * newest edit (the head) and lets withNewest() draw the last one over it; failing that, apply()
 * draws the whole list. A kept result counts only while the base's cache key and the compared
 * edits match. m_last and m_spare may be painted over in place, but only when nobody else shares
 * their pixels.
 */
#include "Tarnwick/EditorModel/Rendering/PixelCompositor.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"
#include "Tarnwick/EditorModel/Rendering/RenderLog.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

QList<PixelEdit> visibleEdits(const QList<PixelEdit>& edits, const QSet<QUuid>& hidden)
{
    QList<PixelEdit> visible;
    for (const PixelEdit& edit : edits) {
        if (!hidden.contains(edit.id))
            visible.append(edit);
    }
    return visible;
}

// QImage changes its cache key when its pixels are altered, so a result made before such a change
// no longer matches, even for the same object.
bool madeFrom(const std::optional<PixelCompositor::Result>& result, const QImage& base)
{
    return result && result->base == base.cacheKey();
}

void fill(const PixelEdit::Fill& f, QImage& canvas)
{
    const QRect r = pixelRects::clipped(f.rect, canvas.size());
    if (r.isEmpty())
        return;
    QPainter painter(&canvas);
    // The colour replaces the pixels, so a transparent fill clears them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(r, f.color.color());
}

void piece(const PixelEdit::Piece& p, QImage& canvas)
{
    const QRect bounds(QPoint(), canvas.size());
    const QRect w = pixelRects::clipped(p.source, canvas.size());
    if (w.isEmpty())
        return;
    // What has been drawn so far, cut before the hole is filled.
    const QImage part = canvas.copy(w);
    const Rect source = p.source.standardized();
    // Only the part of the source inside the canvas was copied, so the target shifts by what was
    // cut off. With a source at x −5, 20 wide, and an origin at 30, the copy starts at 0 and is 15
    // wide, and lands at 30 + 0 + 5 = 35.
    const Rect placed{p.origin.x + w.x() - source.minX(), p.origin.y + w.y() - source.minY(), double(w.width()),
                      double(w.height())};
    QPainter painter(&canvas);
    if (p.cutFill) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(w.intersected(bounds), p.cutFill->color());
        // The piece itself is blended, so its transparent pixels leave what lies beneath visible.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // A fractional target grows to whole pixels: x 30.5 with width 15 covers 30 to 46, so 15
    // pixels are drawn into 16.
    painter.drawImage(pixelRects::integral(placed), part);
}

void brush(const PixelEdit::Brush& b, QImage& canvas)
{
    if (b.points.isEmpty())
        return;
    QPainter painter(&canvas);
    // Hard edges, and the colour replaces what lies beneath.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QPen pen(b.color.color(), b.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (b.points.size() == 1) {
        // A single point is a round dot, which a path of one point would not draw.
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.color());
        const Point p = b.points.front();
        painter.drawEllipse(QPointF(p.x, p.y), b.width / 2, b.width / 2);
        return;
    }
    QPainterPath path(QPointF(b.points.front().x, b.points.front().y));
    for (qsizetype i = 1; i < b.points.size(); ++i)
        path.lineTo(b.points[i].x, b.points[i].y);
    painter.strokePath(path, pen);
}

} // namespace

QImage PixelCompositor::picture(const QImage& base, const QList<PixelEdit>& edits, const QSet<QUuid>& hidden)
{
    const QList<PixelEdit> visible = visibleEdits(edits, hidden);
    if (visible.isEmpty())
        return base;
    if (madeFrom(m_last, base) && m_last->edits == visible)
        return m_last->image;

    // Decoded pictures are kept only for visible edits; one that was hidden in the meantime is
    // decoded again when it returns.
    m_decoded.removeIf([&](const auto& item) {
        return std::none_of(visible.begin(), visible.end(), [&](const PixelEdit& e) { return e.id == item.key(); });
    });
    // The list is not empty here, so taking all but the last edit is valid, as is back() later on.
    const QList<PixelEdit> head = visible.first(visible.size() - 1);
    // True when only the newest edit differs from the last call: after [A, B], the list [A, B']
    // has the same length and the same head [A]. The size test must come first: it proves the kept
    // list is not empty before its last edit is cut off.
    const bool stable = madeFrom(m_last, base) && m_last->edits.size() == visible.size()
        && m_last->edits.first(m_last->edits.size() - 1) == head;

    QImage headImage;
    // Later steps of a drag end up here, with the head already drawn by the first step.
    if (madeFrom(m_prefix, base) && m_prefix->edits == head) {
        headImage = m_prefix->image;
    } else if (madeFrom(m_last, base) && m_last->edits == head) {
        // A new edit over the last picture (a stroke, a paste, a lift): that picture is the head.
        headImage = m_last->image;
        m_prefix = Result{base.cacheKey(), head, headImage};
    } else if (stable) {
        headImage = apply(head, base).value_or(base);
        m_prefix = Result{base.cacheKey(), head, headImage};
    } else {
        // Not a drag: nothing kept is of use, and every edit goes onto one bitmap.
        m_prefix.reset();
        m_spare.reset();
        const QImage result = apply(visible, base).value_or(base);
        m_last = Result{base.cacheKey(), visible, result};
        return result;
    }
    const QImage result = withNewest(base, visible, headImage);
    m_last = Result{base.cacheKey(), visible, result};
    return result;
}

// While the caller still holds m_last, m_spare is the one painted over and m_last then takes its
// place, so two bitmaps take turns during a drag. picture() must store the returned image in
// m_last straight afterwards, because m_last may be left moved-from or empty here.
QImage PixelCompositor::withNewest(const QImage& base, const QList<PixelEdit>& visible, const QImage& headImage)
{
    const qsizetype headSize = visible.size() - 1;
    // A kept result qualifies when it differs from the wanted one in the newest edit at most.
    // Outside that edit's damage its pixels are then those of the head.
    const auto overHead = [&](const std::optional<Result>& kept) {
        return madeFrom(kept, base) && kept->edits.size() == visible.size()
            && std::equal(visible.begin(), visible.begin() + headSize, kept->edits.begin());
    };
    // A result that shares the head and that the caller no longer holds is drawn over again.
    std::optional<Result>* reusable = nullptr;
    for (std::optional<Result>* kept : {&m_spare, &m_last}) {
        // Painting on a shared QImage would first copy the whole bitmap, which is the cost to be
        // avoided here.
        if (overHead(*kept) && (*kept)->image.isDetached() && headImage.size() == (*kept)->image.size()) {
            reusable = kept;
            break;
        }
    }
    if (!reusable) {
        const QImage result = apply({visible.back()}, headImage).value_or(headImage);
        m_spare = overHead(m_last) ? std::move(m_last) : std::nullopt;
        return result;
    }
    // Moving the image out keeps it unshared, so the painter below works on the same memory.
    QImage canvas = std::move((*reusable)->image);
    // This is the damage of the old newest edit, not of the one about to be drawn.
    const QRect stale = damage((*reusable)->edits.back(), canvas.size());
    if (!stale.isEmpty()) {
        QPainter painter(&canvas);
        // Source mode lets transparent pixels of the head overwrite the old edit instead of
        // blending with it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(stale.topLeft(), headImage, stale);
    }
    draw(visible.back(), canvas);
    // If the spare was used, the last result becomes the next spare. If the last result itself was
    // used, its image is gone and the entry is dropped.
    if (reusable == &m_spare)
        m_spare = overHead(m_last) ? std::move(m_last) : std::nullopt;
    else
        m_last.reset();
    return canvas;
}

std::optional<QImage> PixelCompositor::apply(const QList<PixelEdit>& edits, const QImage& base)
{
    if (edits.isEmpty())
        return base;
    // Both ways give the canvas its own pixels, so the base stays as it was.
    QImage canvas = base.format() == drawingFormat ? base.copy() : base.convertToFormat(drawingFormat);
    if (canvas.isNull()) {
        qCCritical(editorLog, "No bitmap for %lld picture edits: they are not shown", qlonglong(edits.size()));
        return std::nullopt;
    }
    canvas.setColorSpace(Bitmap::colorSpaceFor(base.colorSpace()));
    // Order counts: each edit covers the earlier ones, and a piece copies whatever they have left
    // on the canvas.
    for (const PixelEdit& edit : edits)
        draw(edit, canvas);
    return canvas;
}

void PixelCompositor::draw(const PixelEdit& edit, QImage& canvas)
{
    std::visit(Overloaded{
                   [&](const PixelEdit::Fill& f) { fill(f, canvas); },
                   [&](const PixelEdit::Piece& p) { piece(p, canvas); },
                   [&](const PixelEdit::Image& i) {
                       const std::optional<QImage> decoded = image(edit, i.png);
                       // A picture that does not decode leaves the canvas unchanged, and the other
                       // edits are still drawn.
                       if (!decoded)
                           return;
                       QPainter painter(&canvas);
                       painter.setRenderHint(QPainter::SmoothPixmapTransform);
                       painter.drawImage(rects::toQt(i.rect), *decoded);
                   },
                   [&](const PixelText& t) {
                       QPainter painter(&canvas);
                       PixelTextLayout::draw(t, painter);
                   },
                   [&](const PixelEdit::Brush& b) { brush(b, canvas); },
               },
               edit.kind);
}

// withNewest() restores only this area, so an edit that painted outside it would leave traces of
// its old state behind during a drag.
QRect PixelCompositor::damage(const PixelEdit& edit, QSize canvas)
{
    // Hard-edged strokes, scaled pictures and pieces at fractions of a pixel may reach into
    // the pixel beyond their bounds; glyphs may reach beyond the measured box by up to their size.
    const double margin = std::visit(Overloaded{
                                         [](const PixelText& t) { return std::max(t.fontSize, 1.0); },
                                         [](const auto&) { return 1.0; },
                                     },
                                     edit.kind);
    QRect area = pixelRects::clipped(rects::grown(edit.bounds(), margin), canvas);
    // Only a cut changes the pixels at the source. The union is one rectangle around both areas: a
    // hole from 0 to 10 and a target from 50 to 60 give 0 to 60.
    if (const auto* piece = std::get_if<PixelEdit::Piece>(&edit.kind); piece && piece->cutFill)
        area |= pixelRects::clipped(piece->source, canvas);
    return area;
}

// The lookup goes by id alone, so an id must keep the same PNG while it is cached. Failures are
// not stored and are tried again on the next draw.
std::optional<QImage> PixelCompositor::image(const PixelEdit& edit, const QByteArray& png)
{
    if (const auto found = m_decoded.constFind(edit.id); found != m_decoded.cend())
        return *found;
    const std::optional<ImageDecoder::Decoded> decoded = ImageDecoder::decode(png);
    if (!decoded)
        return std::nullopt;
    const QImage drawable = decoded->image.convertToFormat(drawingFormat);
    if (drawable.isNull())
        return std::nullopt;
    m_decoded.insert(edit.id, drawable);
    return drawable;
}

} // namespace tarnwick
