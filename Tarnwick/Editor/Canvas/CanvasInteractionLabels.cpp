// The label (text and counter) and magnifier gestures of CanvasInteraction.

#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"

#include "Tarnwick/Editor/Canvas/ScreenDistance.h"
#include "Tarnwick/Editor/Canvas/TextEditing.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/EditorModel/Geometry/Constraints.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Screen points: a pointer shows only beyond it, and a lens released within it of its source
// counts as a click.
constexpr double pointerReach = 10;
// Picture points, whatever the zoom.
constexpr double magnifierSourceRadius = 28;
// At a scale of 1 the source radius of 28 gives a lens radius of 72.8.
constexpr double lensEnlargement = 2.6;
// The lens of a clicked magnifier, in source radii right of and below the source's centre.
constexpr double lensOffsetX = 3.6;
// For a source radius of 28 the lens centre lands 100.8 right and 39.2 down, about 108 away. Both
// radii together are 100.8, so a lens of the starting size clears its source.
constexpr double lensOffsetY = 1.4;
// The label's box begins this many font sizes above the press, so the press is on its text.
constexpr double textRaise = 0.7;

} // namespace

// Only builds the label; the callers add it to the document. The session's font size sets both the
// text size and the raise: at size 20 the box starts 14 above s.
Annotation CanvasInteraction::newTextLabel(Point s) const
{
    const double fontSize = m_session.fontSize();
    const TextStyle style = m_session.styleStore().style(m_session.tool()).textStyle;
    return m_session.styled(Shape::Text{{s.x, s.y - textRaise * fontSize}, QString(), fontSize, style});
}

void CanvasInteraction::startLabel(Point s)
{
    const AnnotationDocument before = m_session.document();
    if (m_session.tool() == EditorTool::text) {
        m_gesture = LabelDrag{std::nullopt, true, s, before};
        return;
    }
    // The higher number wins: if the document's next number is 4, a start of 1 gives 4 and a start
    // of 10 gives 10.
    const qint64 number = std::max(before.nextCounterNumber(), m_session.counterStart());
    const Annotation mark = m_session.styled(Shape::Counter{s, number});
    AnnotationDocument document = before;
    // Added at the press, so the gesture has an id from the start and the drag only sets the
    // pointer. `before` was copied without the counter, and undo returns to it.
    document.add(mark);
    m_session.setDocument(std::move(document));
    m_session.bumpRevision();
    m_session.setSelection({mark.id});
    m_gesture = LabelDrag{mark.id, false, s, before};
}

std::optional<AnnotationDocument> CanvasInteraction::dragLabel(const LabelDrag& drag, Point p, bool snap)
{
    LabelDrag next = drag;
    // Snapped before the distance is measured, so the point that decides whether a pointer shows
    // is also the one it points to.
    if (snap)
        p = Constraints::snapAngle(next.start, p);
    const bool far = distance(next.start, p) > screenDistance(m_session, pointerReach);

    AnnotationDocument document = m_session.document();
    if (!next.id) {
        if (!far)
            return std::nullopt;
        // Made on the first step that goes far. Its id is stored in the gesture below, so later
        // steps and the release reuse this label instead of adding another.
        const Annotation label = newTextLabel(next.start);
        document.add(label);
        next.id = label.id;
        m_session.setSelection({label.id});
    }
    std::optional<Annotation> mark = document.annotation(*next.id);
    if (!mark)
        return std::nullopt;
    // Coming back within reach takes the pointer away again, but a label already made stays.
    if (far)
        mark->pointer = Pointer{p, m_session.styleStore().style(m_session.tool()).pointerStyle};
    else
        mark->pointer.reset();
    document.replace(*mark);
    m_gesture = std::move(next);
    return document;
}

void CanvasInteraction::finishLabel(const LabelDrag& drag)
{
    // A counter needs no typing, so its step is committed here; a text label goes on to the typing
    // instead.
    if (!drag.isText) {
        m_session.commit(m_session.document(), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Counter")),
                         drag.before);
        return;
    }
    QUuid id;
    if (drag.id) {
        id = *drag.id;
    } else {
        // The drag never went far, so the label is made now. It is stored without a commit,
        // because the step is recorded by the typing.
        const Annotation label = newTextLabel(drag.start);
        AnnotationDocument document = m_session.document();
        document.add(label);
        m_session.setDocument(std::move(document));
        m_session.bumpRevision();
        id = label.id;
    }
    m_session.setSelection({id});
    // The typing records the one step for the label and its text, or none for a label left empty.
    m_text.begin(id, drag.before);
}

void CanvasInteraction::startMagnifier(Point s)
{
    const AnnotationDocument before = m_session.document();
    // The radius grows with the session's scale: at a scale of 2 the source radius is 56 pixels
    // and that of the lens 145.6. Both circles start around the same centre, which
    // placeLensIfClicked() takes as a lens not yet pulled out.
    const double r = magnifierSourceRadius * m_session.scale();
    const Annotation mark =
        m_session.styled(Shape::Magnifier{Rect::circleAround(s, r), Rect::circleAround(s, lensEnlargement * r)});
    AnnotationDocument document = before;
    document.add(mark);
    m_session.setDocument(std::move(document));
    m_session.bumpRevision();
    m_session.setSelection({mark.id});
    m_gesture = NewMagnifier{mark.id, before};
}

std::optional<AnnotationDocument> CanvasInteraction::dragMagnifier(const QUuid& id, Point p) const
{
    AnnotationDocument document = m_session.document();
    std::optional<Annotation> mark = document.annotation(id);
    if (!mark)
        return std::nullopt;
    auto* magnifier = mark->shape.as<Shape::Magnifier>();
    if (!magnifier)
        return std::nullopt;
    // Centres the lens on the pointer and keeps its size; using the width for both sides keeps it
    // round.
    const double width = magnifier->lens.width;
    magnifier->lens = Rect::centeredAt(p, {width, width});
    document.replace(*mark);
    return document;
}

// Only the final distance between the two centres counts, so a lens dragged out and brought back
// is treated like a click. The lens keeps its own radius when it is set aside. The result is
// stored as a preview, which release() commits right afterwards.
void CanvasInteraction::placeLensIfClicked(const QUuid& id)
{
    AnnotationDocument document = m_session.document();
    std::optional<Annotation> mark = document.annotation(id);
    if (!mark)
        return;
    auto* magnifier = mark->shape.as<Shape::Magnifier>();
    if (!magnifier)
        return;
    const Rect& source = magnifier->source;
    if (distance(magnifier->lens.center(), source.center()) >= screenDistance(m_session, pointerReach))
        return;
    const double r = source.width / 2;
    const double lensRadius = magnifier->lens.width / 2;
    magnifier->lens =
        Rect::circleAround({source.midX() + lensOffsetX * r, source.midY() + lensOffsetY * r}, lensRadius);
    document.replace(*mark);
    m_session.setDocument(std::move(document));
    m_session.bumpRevision();
}

} // namespace tarnwick
