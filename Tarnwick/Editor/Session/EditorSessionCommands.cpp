// The commands on marks and on the crop being edited.
#include "Tarnwick/Editor/Session/EditorSession.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Starts from the first mark's bounds and not from an empty rectangle, which would pull the union
// towards 0,0. Bounds from x 10 to 30 and from 50 to 90 give x 10 and width 80; no marks give
// nothing.
std::optional<Rect> united(const QList<Annotation>& marks)
{
    std::optional<Rect> result;
    for (const Annotation& mark : marks) {
        const Rect bounds = AnnotationGeometry::bounds(mark).standardized();
        if (!result) {
            result = bounds;
            continue;
        }
        const double left = std::min(result->minX(), bounds.minX());
        const double top = std::min(result->minY(), bounds.minY());
        const double right = std::max(result->maxX(), bounds.maxX());
        const double bottom = std::max(result->maxY(), bounds.maxY());
        result = Rect(left, top, right - left, bottom - top);
    }
    return result;
}

} // namespace

void EditorSession::deleteSelection(const QString& name)
{
    if (m_selection.isEmpty())
        return;
    // Ending typing or flushing a style can change the document, so the copy is taken after this.
    prologue();
    AnnotationDocument copy = m_document;
    copy.remove(m_selection);
    setSelection({});
    commit(std::move(copy), name);
}

void EditorSession::copySelection()
{
    if (m_selection.isEmpty())
        return;
    QList<Annotation> marks;
    // Walks the document and not the selection, because a QSet has no order and the marks should
    // keep theirs.
    for (const Annotation& mark : m_document.annotations) {
        if (m_selection.contains(mark.id))
            marks.append(mark);
    }
    m_clipboard.replace(std::move(marks), m_scale);
}

void EditorSession::paste()
{
    if (m_clipboard.marks().isEmpty())
        return;
    prologue();
    // Marks are stored in pixels of their source, so the factor keeps their size in points: from
    // scale 1 to scale 2 it is 2, and a mark 50 pixels wide becomes 100.
    const double factor = m_scale / m_clipboard.scale();
    QList<Annotation> placed;
    for (const Annotation& mark : m_clipboard.marks())
        placed.append(AnnotationGeometry::transformed(mark, QTransform::fromScale(factor, factor), factor));
    const Rect canvas = m_document.canvasRect();
    const Rect bounds = united(placed).value_or(Rect{});
    const double step = 16 * m_scale;
    double dx = step;
    double dy = step;
    if (!bounds.offsetBy(step, step).intersection(canvas)) {
        // Far away from this canvas: into its middle instead.
        dx = canvas.midX() - bounds.midX();
        dy = canvas.midY() - bounds.midY();
    }
    AnnotationDocument copy = m_document;
    QSet<QUuid> ids;
    for (Annotation& mark : placed) {
        mark = AnnotationGeometry::translated(mark, dx, dy);
        mark.id = QUuid::createUuid();
        ids.insert(mark.id);
        copy.add(mark);
    }
    // The clipboard now holds the marks as placed, in this window's pixels, so a repeated paste
    // moves on by another step: at scale 1, x 100 lands at 116 and then at 132.
    m_clipboard.replace(placed, m_scale);
    setSelection(ids);
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Paste")));
}

void EditorSession::duplicateSelection()
{
    if (m_selection.isEmpty())
        return;
    prologue();
    AnnotationDocument copy = m_document;
    const QList<QUuid> copies = copy.duplicate(m_selection, 16 * m_scale);
    setSelection(QSet<QUuid>(copies.cbegin(), copies.cend()));
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Duplicate")));
}

void EditorSession::selectAll()
{
    QSet<QUuid> all;
    for (const Annotation& mark : m_document.annotations)
        all.insert(mark.id);
    setSelection(std::move(all));
    bumpRevision();
}

void EditorSession::cancelCrop()
{
    if (m_tool != EditorTool::crop)
        return;
    setPendingCrop(std::nullopt);
    setTool(EditorTool::select);
}

void EditorSession::applyCrop()
{
    if (!m_pendingCrop)
        return;
    const QRect whole(0, 0, int(m_document.imageSize.width), int(m_document.imageSize.height));
    const QRect crop = pixelRects::clipped(*m_pendingCrop, whole.size());
    setPendingCrop(std::nullopt);
    // Less than 4 pixels either way counts as no crop; the pending one is already cleared, and the
    // document stays as it was.
    if (crop.width() < 4 || crop.height() < 4)
        return;
    AnnotationDocument copy = m_document;
    // Covering the whole picture is stored as no crop. When the result equals the document's crop,
    // commit() makes no undo step.
    copy.crop = crop == whole ? std::nullopt : std::optional(pixelRects::fromQt(crop));
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Crop")));
}

void EditorSession::resetCrop()
{
    // Only the pending rectangle grows back; the document keeps its crop until applyCrop().
    setPendingCrop(m_document.fullRect());
    bumpRevision();
}

void EditorSession::fitCropToRatio()
{
    const auto ratio = cropRatios::value(m_cropRatio, m_document.imageSize);
    if (!m_pendingCrop || !ratio)
        return;
    const Rect crop = m_pendingCrop->standardized();
    const double width = crop.width;
    const double height = crop.height;
    // Keeps the side that limits the fit and shortens the other: 400 × 100 at 1:1 is too wide, as
    // 4 > 1, and becomes 100 × 100. Treating a height below 1 as 1 avoids dividing by zero.
    const Size fitted = width / std::max(height, 1.0) > *ratio ? Size{height * *ratio, height}
                                                               : Size{width, width / *ratio};
    // Whole pixels within the fitted size, so that the crop shown is the crop made: 16:9 of
    // 1000 × 1000 is 1000 × 562, not the 564 rows that half pixels at both edges would give.
    const Size size{std::max(1.0, std::floor(fitted.width + 1e-9)), std::max(1.0, std::floor(fitted.height + 1e-9))};
    // Centred on the old crop and rounded to whole pixels: a 400 × 100 crop at 0,0 has its centre
    // at 200,50, so its 100 × 100 square starts at 150,0.
    const Point centre = crop.center();
    setPendingCrop(Rect{std::round(centre.x - size.width / 2), std::round(centre.y - size.height / 2), size.width,
                        size.height});
    bumpRevision();
}

} // namespace tarnwick
