/*
 * Turns mouse presses, drags and releases into edits of the session's document. A press on a mark
 * or on empty canvas usually starts a gesture in m_gesture, which keeps a copy of the document as
 * it was. A drag step builds the next document from the live one and the gesture, and the session
 * shows it as a preview. The release takes the gesture out and commits the live document against
 * the kept copy, so a whole drag becomes one undo step. Typing is handed to TextEditing, and the
 * crop works on the session's pending crop instead of the document.
 */
#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Editor/Canvas/ScreenDistance.h"
#include "Tarnwick/Editor/Canvas/TextEditing.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Constraints.h"
#include "Tarnwick/EditorModel/Geometry/Handles.h"

#include <cmath>

namespace tarnwick {

namespace {

// Screen points.
constexpr double hitTolerance = 6;
// Larger than hitTolerance, and tested earlier: a press 8 points from a handle of the selected
// mark takes the handle, even where another mark lies under the pointer.
constexpr double handleRadius = 9;
constexpr double cropGripTolerance = 9;
// Until the pointer is this far from the press, a press on a mark stays a plain selection and no
// move is recorded.
constexpr double moveThreshold = 3;
// Pixels, whatever the zoom.
constexpr double minimumMarkSize = 4;
// Measured from the last kept point: when the pointer moves one pixel at a time along a line,
// every second position is kept, since 1 is too near and 2 is not.
constexpr double strokeSpacing = 1.5;

bool insideEllipse(const Rect& box, Point p)
{
    const Rect r = box.standardized();
    // The sides are divisors below, so a flat box leaves here and contains no point.
    if (r.width <= 0 || r.height <= 0)
        return false;
    const double nx = (p.x - r.midX()) / (r.width / 2);
    const double ny = (p.y - r.midY()) / (r.height / 2);
    return nx * nx + ny * ny <= 1;
}

// An outlined rectangle does not count as an area, so canGrab() accepts it under every tool; a
// filled one can be drawn over.
bool isAreaMark(const Annotation& mark)
{
    if (const auto* rectangle = mark.shape.as<Shape::Rectangle>())
        return rectangle->filled;
    return mark.shape.is<Shape::Redact>() || mark.shape.is<Shape::Spotlight>();
}

// Whether a new mark is large enough to keep; nothing for kinds that have no such limit.
bool largeEnough(const Shape& shape)
{
    // The sign of a side does not matter, and both sides must reach the limit: a box of 40 by 3 is
    // too small.
    const auto boxed = [](const Rect& rect) {
        return std::abs(rect.width) >= minimumMarkSize && std::abs(rect.height) >= minimumMarkSize;
    };
    return std::visit(Overloaded{
                          [](const Shape::Arrow& a) { return distance(a.from, a.to) >= minimumMarkSize; },
                          [](const Shape::Line& l) { return distance(l.from, l.to) >= minimumMarkSize; },
                          [&](const Shape::Rectangle& r) { return boxed(r.rect); },
                          [&](const Shape::Ellipse& e) { return boxed(e.rect); },
                          [&](const Shape::Redact& r) { return boxed(r.rect); },
                          [&](const Shape::Spotlight& s) { return boxed(s.rect); },
                          [](const Shape::Pencil& s) { return s.points.size() >= 2; },
                          [](const Shape::Highlighter& s) { return s.points.size() >= 2; },
                          [](const auto&) { return true; },
                      },
                      shape.value());
}

// QT_TRANSLATE_NOOP at the callers only marks the literal for extraction; the lookup happens here,
// when the step is recorded.
QString undoName(const char* key)
{
    return editorText(key);
}

} // namespace

CanvasInteraction::CanvasInteraction(EditorSession& session, TextEditing& text)
    : m_session(session), m_text(text)
{
}

// Turns screen points into picture pixels at the current zoom, so the result can be compared with
// distances between picture points.
double CanvasInteraction::tolerance(double points) const
{
    return screenDistance(m_session, points);
}

// Offers the press to its possible takers in a fixed order: open typing, the crop, a handle of the
// selected mark, the topmost mark, and last a new mark. The first that applies returns, so the
// place of a branch is its priority.
void CanvasInteraction::mouseDown(const PointerInput& input)
{
    const Point p = input.point;
    m_gesture = std::monostate();
    // Must run before a gesture copies the document as its `before`; otherwise a style change
    // still pending would end up inside the gesture's undo step.
    m_session.flushStyleChange();

    // A press while typing only ends the typing, unless it grabs a handle of the selected mark.
    if (m_text.isOpen()) {
        // Ends the typing before the handle is looked up, so that the lookup and the `before` copy
        // both see the document as the typing left it.
        m_text.finish();
        if (const auto hit = selectedHandle(p))
            m_gesture = Resizing{hit->id, hit->handle, m_session.document()};
        return;
    }
    // The crop tool never reaches the marks below: its press only works on the pending crop, and
    // its release records nothing.
    if (m_session.tool() == EditorTool::crop) {
        m_gesture = CropGesture::begin(p, m_session.pendingCrop(), tolerance(cropGripTolerance));
        return;
    }
    if (const auto hit = selectedHandle(p)) {
        m_gesture = Resizing{hit->id, hit->handle, m_session.document()};
        return;
    }

    std::optional<Annotation> hit = AnnotationGeometry::topmost(m_session.document(), p, tolerance(hitTolerance));
    // Only the topmost mark is asked. If it may not be grabbed, the press counts as one on empty
    // canvas, and a mark beneath it is not tried.
    if (hit && !canGrab(*hit))
        hit.reset();
    if (!hit) {
        // Cleared before the new gesture starts, because starting a counter or magnifier selects
        // the mark it creates.
        m_session.setSelection({});
        startCreating(p);
        return;
    }
    // With the text tool one click opens existing text; with another tool it takes a double click.
    // The current document goes along as the state an undo returns to.
    if (hit->shape.is<Shape::Text>() && (input.clickCount == 2 || m_session.tool() == EditorTool::text)) {
        m_session.setSelection({hit->id});
        m_text.begin(hit->id, m_session.document());
        return;
    }
    // A double click on a counter starts no gesture, so dragging on from it does nothing. The
    // popover callback is optional, hence the check.
    if (hit->isCounter() && input.clickCount == 2) {
        m_session.setSelection({hit->id});
        m_session.bumpRevision();
        if (m_session.showStylePopover)
            m_session.showStylePopover();
        return;
    }

    select(*hit, input.shift);
    // A press inside the lens moves the lens alone. A press elsewhere on the magnifier falls
    // through to Moving, which takes the whole mark.
    if (const auto* magnifier = hit->shape.as<Shape::Magnifier>(); magnifier && insideEllipse(magnifier->lens, p)) {
        m_gesture = MovingLens{hit->id, p, m_session.document()};
        return;
    }
    // A Shift press may just have taken the mark out of the selection; then there is nothing to
    // drag and the canvas stays idle. Otherwise the whole selection moves, not only the mark under
    // the pointer.
    if (m_session.selection().contains(hit->id))
        m_gesture = Moving{m_session.selection(), p, p, m_session.document()};
}

void CanvasInteraction::mouseDragged(const PointerInput& input)
{
    const Point p = input.point;
    // A crop drag changes the pending crop and not the document, so it is handled ahead of
    // dragged(), which yields nothing for it.
    if (auto* crop = std::get_if<CropGesture>(&m_gesture)) {
        m_session.setPendingCrop(crop->update(p, cropRules(m_session, input.shift)));
        m_session.bumpRevision();
        return;
    }
    // An empty result means there is no new preview, as for a move still under its threshold.
    if (auto document = dragged(p, input.shift, input.option)) {
        m_session.setDocument(std::move(*document));
        m_session.bumpRevision();
    }
}

void CanvasInteraction::mouseUp(const PointerInput&)
{
    // Idle before the release's own work, which may start typing or call back into the canvas.
    Gesture gesture = std::exchange(m_gesture, std::monostate());
    release(std::move(gesture));
}

// Works on the gesture handed in, since m_gesture is already idle. The live document holds the
// result of the last drag step; what remains is to commit it under the right name and `before`, or
// to put the old document back.
void CanvasInteraction::release(Gesture gesture)
{
    std::visit(Overloaded{
                   [&](const Creating& creating) { finishMark(creating.mark.id, creating.tool, creating.before); },
                   [&](const Stroke& stroke) { finishMark(stroke.id, stroke.tool, stroke.before); },
                   [&](const Moving& moving) {
                       // A press that stayed under the threshold was only a selection and records
                       // no step.
                       if (moving.moved)
                           m_session.commit(m_session.document(),
                                            undoName(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Move")), moving.before);
                   },
                   [&](const MovingLens& lens) {
                       m_session.commit(m_session.document(), undoName(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Move")),
                                        lens.before);
                   },
                   [&](const Resizing& resizing) {
                       m_session.commit(m_session.document(),
                                        undoName(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Resize")), resizing.before);
                   },
                   [&](const LabelDrag& drag) { finishLabel(drag); },
                   [&](const NewMagnifier& magnifier) {
                       // The lens is placed before the commit, so that creating the magnifier and
                       // setting its lens aside are one undo step.
                       placeLensIfClicked(magnifier.id);
                       m_session.commit(m_session.document(),
                                        undoName(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Magnifier")), magnifier.before);
                       m_session.setSelection({magnifier.id});
                   },
                   [](const CropGesture&) {},
                   [](std::monostate) {},
               },
               gesture);
}

std::optional<CanvasInteraction::HandleHit> CanvasInteraction::selectedHandle(Point p) const
{
    const QSet<QUuid>& selection = m_session.selection();
    // With no mark or several marks selected there is no handle to take, and the press goes on to
    // the marks themselves.
    if (selection.size() != 1)
        return std::nullopt;
    // The selection holds only ids, so the mark is looked up in the live document; an id without a
    // mark there gives no handle.
    const std::optional<Annotation> mark = m_session.document().annotation(*selection.cbegin());
    if (!mark)
        return std::nullopt;
    const double radius = tolerance(handleRadius);
    for (const Handles::Placed& placed : Handles::handles(*mark)) {
        if (distance(placed.point, p) <= radius)
            return HandleHit{mark->id, placed.handle};
    }
    return std::nullopt;
}

// The select tool takes hold of every mark. A drawing tool takes the marks it owns and those that
// are not area marks, so the arrow tool starts an arrow on top of a redaction instead of moving
// it.
bool CanvasInteraction::canGrab(const Annotation& mark) const
{
    const EditorTool tool = m_session.tool();
    if (tool == EditorTool::select || tool == editorTools::owning(mark))
        return true;
    // Large area marks let other drawing tools draw over them.
    return !isAreaMark(mark);
}

void CanvasInteraction::select(const Annotation& mark, bool adding)
{
    QSet<QUuid> selection = m_session.selection();
    if (adding) {
        // QSet::remove tells whether the id was there, so one call both tests and toggles: a
        // selected mark drops out, another one is added.
        if (!selection.remove(mark.id))
            selection.insert(mark.id);
        m_session.setSelection(std::move(selection));
    } else if (!selection.contains(mark.id)) {
        // A press on one of several selected marks keeps them all, to drag them together.
        m_session.setSelection({mark.id});
    }
    m_session.bumpRevision();
}

// Marks enter the document at different times: strokes, counters and magnifiers at the press, the
// line and box kinds once a drag makes them large enough, text labels in a far drag or at the
// release. In each case `before` is copied ahead of the change, because it is the state an undo
// returns to.
void CanvasInteraction::startCreating(Point p)
{
    const AnnotationDocument before = m_session.document();
    const EditorTool tool = m_session.tool();
    const Rect empty = Constraints::rect(p, p, false);
    // The mark gets its id here, once. Later steps reuse it, which is how shaped() finds the mark
    // it added earlier.
    const auto creating = [&](Shape shape) {
        m_gesture = Creating{m_session.styled(std::move(shape)), tool, p, before};
    };
    switch (tool) {
    case EditorTool::select:
    case EditorTool::crop:
        // Select starts nothing on empty canvas; the bump follows the selection that mouseDown()
        // has just cleared.
        m_session.bumpRevision();
        return;
    case EditorTool::text:
    case EditorTool::counter:
        startLabel(p);
        return;
    case EditorTool::magnifier:
        startMagnifier(p);
        return;
    case EditorTool::pencil:
    case EditorTool::highlighter: {
        const QList<Point> points{p};
        // Goes into the document with a single point, because freehand() looks the mark up by its
        // id and gives up when it is not there.
        const Annotation mark = m_session.styled(tool == EditorTool::pencil ? Shape(Shape::Pencil{points})
                                                                            : Shape(Shape::Highlighter{points}));
        AnnotationDocument document = before;
        document.add(mark);
        m_session.setDocument(std::move(document));
        m_session.bumpRevision();
        m_gesture = Stroke{mark.id, tool, points, before};
        return;
    }
    case EditorTool::arrow:
        creating(Shape::Arrow{p, p, std::nullopt});
        return;
    case EditorTool::line:
        creating(Shape::Line{p, p});
        return;
    case EditorTool::rectangle:
        creating(Shape::Rectangle{empty, false});
        return;
    case EditorTool::filledRectangle:
        creating(Shape::Rectangle{empty, true});
        return;
    case EditorTool::ellipse:
        creating(Shape::Ellipse{empty});
        return;
    case EditorTool::redact:
        // The redaction mode is part of the shape, so it is read from the tool's style here and
        // again in shaped(), which builds the shape anew.
        creating(Shape::Redact{empty, m_session.styleStore().style(tool).redactMode});
        return;
    case EditorTool::spotlight:
        creating(Shape::Spotlight{empty});
        return;
    }
}

std::optional<AnnotationDocument> CanvasInteraction::dragged(Point p, bool shift, bool option)
{
    // A copy: the steps store their updated gesture while this one is being visited.
    const Gesture current = m_gesture;
    // The handlers return the whole next document; those with a running position also write their
    // updated gesture to m_gesture. There is no generic case, so a new gesture type does not
    // compile until it is handled here and in release().
    return std::visit(Overloaded{
                          [&](const Creating& creating) { return shaped(creating, p, shift); },
                          [&](const Stroke& stroke) { return freehand(stroke, p, shift); },
                          [&](const Moving& moving) { return moved(moving, p, shift, option); },
                          [&](const MovingLens& lens) { return movedLens(lens, p); },
                          [&](const Resizing& resizing) { return resized(resizing, p, shift); },
                          [&](const LabelDrag& drag) { return dragLabel(drag, p, shift); },
                          [&](const NewMagnifier& magnifier) { return dragMagnifier(magnifier.id, p); },
                          [](const CropGesture&) -> std::optional<AnnotationDocument> { return std::nullopt; },
                          [](std::monostate) -> std::optional<AnnotationDocument> { return std::nullopt; },
                      },
                      current);
}

// Builds the shape from the start point and the pointer at every step instead of adjusting the
// last one. Letting go of Shift in mid-drag therefore gives the free shape again at the next step.
std::optional<AnnotationDocument> CanvasInteraction::shaped(const Creating& creating, Point p, bool shift) const
{
    const Point s = creating.start;
    const Rect r = Constraints::rect(s, p, shift);
    // Arrows and lines end at q, the box kinds use r; Shift constrains whichever of the two
    // applies.
    const Point q = shift ? Constraints::snapAngle(s, p) : p;
    Annotation mark = creating.mark;
    switch (creating.tool) {
    case EditorTool::arrow:
        mark.shape = Shape::Arrow{s, q, std::nullopt};
        break;
    case EditorTool::line:
        mark.shape = Shape::Line{s, q};
        break;
    case EditorTool::rectangle:
    case EditorTool::filledRectangle:
        mark.shape = Shape::Rectangle{r, creating.tool == EditorTool::filledRectangle};
        break;
    case EditorTool::ellipse:
        mark.shape = Shape::Ellipse{r};
        break;
    case EditorTool::redact:
        mark.shape = Shape::Redact{r, m_session.styleStore().style(EditorTool::redact).redactMode};
        break;
    case EditorTool::spotlight:
        mark.shape = Shape::Spotlight{r};
        break;
    default:
        return std::nullopt;
    }

    // The live document may or may not hold the mark from an earlier step. The id is the same
    // either way, so replacing or adding by that id leaves a single copy.
    AnnotationDocument document = m_session.document();
    // The mark shows once it passes the limit and goes again when the drag shrinks it below.
    if (!largeEnough(mark.shape))
        document.remove({mark.id});
    else if (document.annotation(mark.id))
        document.replace(mark);
    else
        document.add(mark);
    return document;
}

// Rebuilds the mark from the gesture's own point list. The list is stored here but the document
// only by the caller, which must keep the returned document for the two to match.
std::optional<AnnotationDocument> CanvasInteraction::freehand(const Stroke& stroke, Point p, bool straight)
{
    AnnotationDocument document = m_session.document();
    std::optional<Annotation> mark = document.annotation(stroke.id);
    if (!mark || stroke.points.isEmpty())
        return std::nullopt;
    Stroke next = stroke;
    // Shift drops the path drawn so far and leaves one segment from the first point to the
    // pointer. After Shift is released the stroke goes on from that segment; the old path does not
    // come back.
    if (straight)
        next.points = {stroke.points.first(), p};
    else if (distance(stroke.points.last(), p) >= strokeSpacing)
        next.points.append(p);
    if (next.tool == EditorTool::highlighter)
        mark->shape = Shape::Highlighter{next.points};
    else
        mark->shape = Shape::Pencil{next.points};
    document.replace(*mark);
    m_gesture = std::move(next);
    return document;
}

// Moves by the difference from the last step. `last` stays at the press until the threshold is
// passed, so nothing is lost: with a threshold of 3 pixels and a press at x 10, a step to x 12
// gives nothing and the next to x 15 moves by 5.
std::optional<AnnotationDocument> CanvasInteraction::moved(Moving moving, Point p, bool shift, bool option)
{
    if (!moving.moved && distance(moving.start, p) < tolerance(moveThreshold))
        return std::nullopt;
    double dx = p.x - moving.last.x;
    double dy = p.y - moving.last.y;
    if (shift) {
        // Only the dominant axis of each step; a tie keeps the vertical.
        if (std::abs(dy) < std::abs(dx))
            dy = 0;
        else
            dx = 0;
    }
    AnnotationDocument document = m_session.document();
    // Option turns the last argument off; a nudge by arrow key passes it as true.
    document.translate(moving.ids, dx, dy, !option);
    // Set to the pointer itself even when Shift dropped an axis: if a step of 7 right and 2 down
    // moved the marks by 7 and 0, those 2 are not made up later.
    moving.last = p;
    moving.moved = true;
    m_gesture = std::move(moving);
    return document;
}

// Shifts the lens by the last step and leaves the source where it is. Unlike moved(), it has no
// threshold, so the first small step already counts.
std::optional<AnnotationDocument> CanvasInteraction::movedLens(MovingLens lens, Point p)
{
    AnnotationDocument document = m_session.document();
    std::optional<Annotation> mark = document.annotation(lens.id);
    if (!mark)
        return std::nullopt;
    auto* magnifier = mark->shape.as<Shape::Magnifier>();
    if (!magnifier)
        return std::nullopt;
    magnifier->lens = magnifier->lens.offsetBy(p.x - lens.last.x, p.y - lens.last.y);
    document.replace(*mark);
    lens.last = p;
    m_gesture = std::move(lens);
    return document;
}

// Applies the pointer position to the mark as the previous step left it. The gesture has no
// running state to update, so m_gesture stays as it is.
std::optional<AnnotationDocument> CanvasInteraction::resized(const Resizing& resizing, Point p, bool shift) const
{
    AnnotationDocument document = m_session.document();
    const std::optional<Annotation> mark = document.annotation(resizing.id);
    if (!mark)
        return std::nullopt;
    Annotation changed = Handles::apply(resizing.handle, p, *mark, shift);
    // Pulling the end handle of a label gives it a pointer, in its tool's pointer style.
    if (!mark->pointer && changed.pointer)
        changed.pointer->kind = m_session.styleStore().style(editorTools::owning(changed)).pointerStyle;
    document.replace(changed);
    return document;
}

// Ends both Creating and Stroke gestures. A new shape that is too small is not in the document at
// all, so a missing mark is treated like a small one.
void CanvasInteraction::finishMark(const QUuid& id, EditorTool tool, const AnnotationDocument& before)
{
    const std::optional<Annotation> mark = m_session.document().annotation(id);
    if (mark && largeEnough(mark->shape)) {
        m_session.commit(m_session.document(), editorTools::title(tool), before);
        m_session.setSelection({id});
        return;
    }
    // Put back without a commit, so a dropped mark leaves no undo step.
    m_session.setDocument(before);
    m_session.bumpRevision();
}

} // namespace tarnwick
