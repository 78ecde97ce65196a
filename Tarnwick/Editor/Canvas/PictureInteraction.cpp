/*
 * Turns pointer input on the picture into selections, moved pieces, eraser strokes and pixel
 * texts. A press picks a gesture by the current tool, drags carry it on, and the release commits
 * it and returns to no gesture. During a gesture the session's document is changed directly
 * through show(); the gesture keeps the document from before the press, which the commit at the
 * end needs. Typing is handed over to the text editing and is not a gesture.
 */
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Editor/Canvas/ScreenDistance.h"
#include "Tarnwick/Editor/Canvas/TextEditing.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Below this many screen points a press on the selection only selects.
constexpr double moveThreshold = 3;
// How far around a pixel text a press still takes hold of it, in screen points.
constexpr double textReach = 3;
// An outline narrower or lower than this many pixels is a click, not an area.
constexpr double minimumArea = 2;

} // namespace

PictureInteraction::PictureInteraction(EditorSession& session, TextEditing& text)
    : m_session(session)
    , m_text(text)
{
}

// The picture is captured when a gesture starts and kept until it ends; passing from one gesture
// to another does not capture it again. drag() may write m_gesture directly because its picture is
// already held.
void PictureInteraction::setGesture(Gesture gesture)
{
    if (std::holds_alternative<std::monostate>(gesture))
        m_frozenPicture.reset();
    else if (!m_frozenPicture)
        m_frozenPicture = m_session.picture();
    m_gesture = std::move(gesture);
}

void PictureInteraction::show(AnnotationDocument document)
{
    m_session.setDocument(std::move(document));
    m_session.bumpRevision();
}

// Pending style changes are flushed first, so that they are in the document before a gesture
// copies it as its starting state.
void PictureInteraction::mouseDown(const PointerInput& input)
{
    const Point p = input.point;
    m_session.flushStyleChange();
    // A press while typing only ends the typing.
    if (m_text.isOpen()) {
        m_text.finish();
        return;
    }
    switch (m_session.pictureTool()) {
    case PictureTool::select:
        selectDown(p, input);
        break;
    case PictureTool::eraser:
        startErasing(p);
        break;
    case PictureTool::text:
        if (const auto id = textEdit(p)) {
            m_session.selectPixelEdit(*id);
            m_text.begin(*id, m_session.document());
        } else {
            startText(p);
        }
        break;
    case PictureTool::eyedropper:
        m_session.pickColor(p);
        break;
    }
}

// A press on a pixel text selects it, and a double click opens it for typing. Otherwise a press on
// that text or inside the selection prepares a move, which changes nothing until the pointer has
// gone far enough. A press elsewhere drops the selection and starts an outline.
void PictureInteraction::selectDown(Point p, const PointerInput& input)
{
    if (const auto id = textEdit(p)) {
        m_session.selectPixelEdit(*id);
        if (input.clickCount == 2) {
            m_text.begin(*id, m_session.document());
            return;
        }
    } else if (const auto area = m_session.pictureSelectionRect(); !area || !area->contains(p)) {
        m_session.selectPicture(std::nullopt);
        setGesture(Outlining{p});
        return;
    }
    setGesture(Moving{p, {}, m_session.document(), input.option, false});
}

void PictureInteraction::mouseDragged(const PointerInput& input)
{
    const Point p = input.point;
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](const Outlining& outlining) {
                       m_session.selectPicture(outline(outlining.start, p, input.shift));
                   },
                   [&](const Moving& moving) { drag(moving, p, input.shift); },
                   [&](const Erasing& erasing) { erase(erasing.id, p, input.shift); },
               },
               m_gesture);
}

// The gesture is taken by value because m_gesture, which holds the caller's copy, is overwritten
// at the end. Until the piece has moved, short drags are ignored; after that the threshold no
// longer applies, so the piece can be brought back to where it started.
void PictureInteraction::drag(Moving moving, Point p, bool shift)
{
    const double dx0 = p.x - moving.start.x;
    const double dy0 = p.y - moving.start.y;
    if (!moving.moved && std::hypot(dx0, dy0) < screenDistance(m_session, moveThreshold))
        return;

    AnnotationDocument document = m_session.document();
    std::optional<QUuid> id;
    // Only the first effective step lifts the selection into a pixel edit, in the local document.
    // Later steps find that edit through the selection; lifting again would make another piece
    // each time.
    if (moving.moved) {
        const auto& selection = m_session.pictureSelection();
        if (selection && selection->asEdit())
            id = selection->asEdit()->id;
    } else {
        id = m_session.liftPictureSelection(moving.copy, document);
    }
    const auto edit = id ? document.pixelEdit(*id) : std::nullopt;
    if (!edit)
        return;

    // Whole pixels, so a moved piece stays sharp.
    double dx = std::round(dx0);
    double dy = std::round(dy0);
    // Shift keeps the larger of the two distances and drops the other; when they are equal the
    // vertical one stays.
    if (shift) {
        if (std::abs(dy) < std::abs(dx))
            dy = 0;
        else
            dx = 0;
    }
    // The distance is measured from the press, but the edit already stands where the last step
    // left it, so only the difference is applied. With 3 applied and the pointer now 5 away, it
    // moves by 2.
    EditorSession::replace(edit->translated(dx - moving.applied.width, dy - moving.applied.height), document);
    show(std::move(document));
    moving.applied = {dx, dy};
    moving.moved = true;
    m_gesture = std::move(moving);
}

Rect PictureInteraction::outline(Point s, Point p, bool square) const
{
    double dx = p.x - s.x;
    double dy = p.y - s.y;
    // The longer side sets both, each keeping its direction: from (10, 10) to (30, 5) the sides 20
    // and -5 become 20 and -20.
    if (square) {
        const double side = std::max(std::abs(dx), std::abs(dy));
        dx = std::copysign(side, dx);
        dy = std::copysign(side, dy);
    }
    const Rect r = Rect(s.x, s.y, dx, dy).standardized();
    const Rect whole(std::round(r.x), std::round(r.y), std::round(r.width), std::round(r.height));
    // An outline wholly outside the picture becomes an empty rectangle, which mouseUp() then drops
    // as too small.
    return whole.intersection(m_session.document().pictureRect()).value_or(Rect());
}

void PictureInteraction::startErasing(Point p)
{
    m_session.selectPicture(std::nullopt);
    // Frozen before the first dab changes the picture.
    setGesture(Erasing{{}, m_session.document()});
    const PixelEdit brush = m_session.newBrush(p);
    AnnotationDocument document = m_session.document();
    document.pixelEdits.append(brush);
    // The brush is made after the gesture is stored, so its id is filled in here; erase() finds
    // the stroke by it.
    std::get<Erasing>(m_gesture).id = brush.id;
    show(std::move(document));
}

void PictureInteraction::erase(const QUuid& id, Point p, bool straight)
{
    const auto edit = m_session.document().pixelEdit(id);
    if (!edit)
        return;
    const auto* brush = std::get_if<PixelEdit::Brush>(&edit->kind);
    if (!brush || brush->points.isEmpty())
        return;
    PixelEdit::Brush stroke = *brush;
    // A straight stroke runs from the first point to the pointer and discards the points between.
    // When the key is let go, freehand drawing goes on from the end of that line.
    if (straight) {
        stroke.points = {brush->points.first(), p};
    } else {
        const Point last = brush->points.last();
        // Steps shorter than one picture pixel are skipped, which keeps the point list from
        // filling up with near duplicates.
        if (std::hypot(p.x - last.x, p.y - last.y) < 1)
            return;
        stroke.points.append(p);
    }
    AnnotationDocument document = m_session.document();
    EditorSession::replace({id, stroke}, document);
    show(std::move(document));
}

void PictureInteraction::startText(Point p)
{
    // Taken without the new text and passed to begin() as the starting state, while the session
    // already shows the text.
    const AnnotationDocument before = m_session.document();
    if (!before.pictureRect().contains(p))
        return;
    PixelEdit edit = m_session.newPixelText(p);
    auto& text = std::get<PixelText>(edit.kind);
    // The line is centred on the click.
    text.origin = {p.x, p.y - std::round(PixelTextLayout::size(text).height / 2)};
    AnnotationDocument document = before;
    document.pixelEdits.append(edit);
    show(std::move(document));
    m_session.selectPixelEdit(edit.id);
    m_text.begin(edit.id, before);
}

void PictureInteraction::mouseUp(const PointerInput&)
{
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](const Outlining&) {
                       const auto area = m_session.pictureSelectionRect();
                       if (area) {
                           const Rect r = area->standardized();
                           if (r.width < minimumArea || r.height < minimumArea)
                               m_session.selectPicture(std::nullopt);
                       }
                   },
                   [&](const Moving& moving) {
                       // A press that never became a move has changed no document, so nothing is
                       // committed. This leaves only the lambda; the gesture is still cleared
                       // below.
                       if (!moving.moved)
                           return;
                       // The session already shows the final state, so the earlier document is
                       // passed along to make the whole drag a single change.
                       m_session.commit(m_session.document(),
                                        moving.copy ? editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Duplicate"))
                                                    : editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Move")),
                                        moving.before);
                   },
                   [&](const Erasing& erasing) {
                       m_session.commit(m_session.document(), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Eraser")),
                                        erasing.before);
                   },
               },
               m_gesture);
    setGesture(std::monostate{});
}

std::optional<QUuid> PictureInteraction::textEdit(Point p) const
{
    const QList<PixelEdit>& edits = m_session.document().pixelEdits;
    const double reach = screenDistance(m_session, textReach);
    // Searched from the end, so that of overlapping texts the one added later is taken.
    for (auto it = edits.crbegin(); it != edits.crend(); ++it) {
        if (std::holds_alternative<PixelText>(it->kind) && rects::grown(it->bounds(), reach).contains(p))
            return it->id;
    }
    return std::nullopt;
}

// Uses the same two tests as selectDown(), so it is true where a press would take hold of
// something.
bool PictureInteraction::isOverSelection(Point p) const
{
    if (m_session.pictureTool() != PictureTool::select)
        return false;
    if (const auto area = m_session.pictureSelectionRect(); area && area->contains(p))
        return true;
    return textEdit(p).has_value();
}

QCursor PictureInteraction::cursor() const
{
    switch (m_session.pictureTool()) {
    case PictureTool::eraser:
        // The ring has the eraser's size on screen: 20 picture pixels at magnification 2 make it
        // 40 wide.
        return circleCursor(m_session.eraserSize() * m_session.magnification(), qGuiApp->devicePixelRatio());
    case PictureTool::text:
        return Qt::IBeamCursor;
    case PictureTool::select:
    case PictureTool::eyedropper:
        break;
    }
    return Qt::CrossCursor;
}

QCursor PictureInteraction::circleCursor(double diameter, double devicePixelRatio)
{
    // Two more than the diameter leaves a margin of 1 on each side: 20 gives a side of 22 and a
    // ring of 20. Small brushes get a ring of 4 so that it stays visible, and large ones stop at
    // 256.
    const int side = diameter <= 4 ? 6 : int(std::ceil(std::min(diameter, 256.0))) + 2;
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    QPixmap pixmap(int(std::ceil(side * ratio)), int(std::ceil(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(0, 0, side, side).adjusted(1, 1, -1, -1);
        // The wider white ring under the black one keeps the cursor visible on dark and light
        // pictures.
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(ring);
    }
    return QCursor(pixmap, side / 2, side / 2);
}

} // namespace tarnwick
