/*
 * Turns session changes, pointer events and zoom steps into one placement of the picture in the
 * viewport, and asks for the repaints. Session signals are gathered into one queued pass that
 * either lays the canvas out again or repaints where marks changed. The layout last applied, the
 * scroll bars and the session's zoom together give the mapping between picture pixels and the
 * viewport; the mouse handlers use it before they hand a press, drag or release to the gestures of
 * the current mode. Scroll ranges must be refreshed before scroll values are set, because Qt
 * clamps a value to its range.
 */
#include "Tarnwick/Editor/Canvas/CanvasView.h"

#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"
#include "Tarnwick/Editor/Canvas/CanvasKeys.h"
#include "Tarnwick/Editor/Canvas/MarkTextEditor.h"
#include "Tarnwick/Editor/Canvas/MarksDamage.h"
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"
#include "Tarnwick/Editor/Canvas/PixelTextEditor.h"
#include "Tarnwick/Editor/Canvas/PixelTextSession.h"
#include "Tarnwick/Editor/Canvas/PointerInput.h"
#include "Tarnwick/Editor/Canvas/SessionTextEditing.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/EditorModel/Rendering/PixelSampling.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick {

CanvasView::CanvasView(EditorSession& session, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_session(session)
    , m_markText(std::make_unique<SessionTextEditing>(session))
    , m_pixelText(std::make_unique<PixelTextSession>(session))
    , m_markEditor(std::make_unique<MarkTextEditor>(*this, *m_markText))
    , m_pixelEditor(std::make_unique<PixelTextEditor>(*this, *m_pixelText))
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    m_loupe.install(viewport());

    m_session.endTextEditing = [view = QPointer(this)] {
        if (!view)
            return;
        view->markText().finish();
        view->pixelText().finish();
    };
    // Whatever changes, one layout per burst of changes.
    for (const auto signal : {&EditorSession::toolChanged, &EditorSession::modeChanged,
                              &EditorSession::selectionChanged, &EditorSession::pendingCropChanged,
                              &EditorSession::editingTextIDChanged, &EditorSession::pictureSelectionChanged})
        connect(&m_session, signal, this, &CanvasView::scheduleLayout);
    // These two signals take the lighter path: the queued pass may then repaint changed marks
    // instead of laying everything out.
    connect(&m_session, &EditorSession::documentChanged, this, &CanvasView::documentChanged);
    connect(&m_session, &EditorSession::revisionChanged, this, &CanvasView::documentChanged);
    // Each zoom step in setMagnification() restarts this timer, so settleZoom() runs 150 ms after
    // the last step, not after each one.
    m_zoomSettle.setSingleShot(true);
    m_zoomSettle.setInterval(150);
    connect(&m_zoomSettle, &QTimer::timeout, this, &CanvasView::settleZoom);
    // A zoom set on the session directly gets new ranges and a repaint, but no point is held in
    // place and the settle timer does not start.
    connect(&m_session, &EditorSession::magnificationChanged, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    // Called at once rather than queued, so that m_laidOut is set before the first event or paint.
    layoutCanvas();
}

CanvasView::~CanvasView()
{
    // Cleared before the members are destroyed: the QPointer in the callback stays set until a
    // base class destructor runs, so a call in between would still reach the text sessions.
    m_session.endTextEditing = nullptr;
}

// Made on first use. gestureRunning() tests the pointer itself and takes a missing object as no
// gesture.
CanvasInteraction& CanvasView::interaction()
{
    if (!m_interaction)
        m_interaction = std::make_unique<CanvasInteraction>(m_session, *m_markText);
    return *m_interaction;
}

PictureInteraction& CanvasView::pictureInteraction()
{
    if (!m_picture)
        m_picture = std::make_unique<PictureInteraction>(m_session, *m_pixelText);
    return *m_picture;
}

SessionTextEditing& CanvasView::markText()
{
    return *m_markText;
}

PixelTextSession& CanvasView::pixelText()
{
    return *m_pixelText;
}

CanvasKeys& CanvasView::keys()
{
    // Creates both interactions too, since CanvasKeys keeps references to them. They are declared
    // before m_keys in the class, so they are destroyed after it.
    if (!m_keys)
        m_keys = std::make_unique<CanvasKeys>(m_session, interaction(), pictureInteraction());
    return *m_keys;
}

double CanvasView::margin() const
{
    if (m_session.tool() != EditorTool::crop)
        return 0;
    const Rect display = m_session.displayRect().standardized();
    // Six percent of the longer side, in points: a picture of 2000 by 1000 pixels at scale 2 gets
    // 2000 * 0.06 / 2 = 60.
    return std::max(display.width, display.height) * 0.06 / m_session.scale();
}

CanvasLayout CanvasView::currentLayout() const
{
    return CanvasLayout::make(m_session.displayRect(), margin(), m_session.scale());
}

bool CanvasView::gestureRunning() const
{
    // Asks the marks gestures alone; a picture-mode gesture does not hold the layout back.
    return m_interaction && !m_interaction->isIdle();
}

void CanvasView::scheduleLayout()
{
    // Cleared even when a pass is already queued, so a tool change that follows a document change
    // turns the waiting repaint into a full layout.
    m_onlyDocumentChanged = false;
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    // Runs from the event loop, after the current burst of signals. With this view as its context,
    // the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutPending = false;
            if (m_onlyDocumentChanged)
                repaintChangedMarks();
            else
                layoutCanvas();
        },
        Qt::QueuedConnection);
}

void CanvasView::documentChanged()
{
    // Must be read before scheduleLayout() clears the flag. If a full layout is already waiting it
    // stays full; with nothing waiting, or just another document change, the pass remains a
    // repaint of marks.
    const bool otherChanges = m_layoutPending && !m_onlyDocumentChanged;
    scheduleLayout();
    m_onlyDocumentChanged = !otherChanges;
}

void CanvasView::repaintChangedMarks()
{
    const CanvasLayout layout = currentLayout();
    // Comparing marks needs a cached document and an unmoved canvas; otherwise a layout runs.
    // During a gesture a differing layout is ignored, since layoutCanvas() would hold it back and
    // repaint the whole viewport instead.
    if (!m_laidOut || (*m_laidOut != layout && !gestureRunning()) || !m_marksCache.document) {
        layoutCanvas();
        return;
    }
    const MarksDamage damage = MarksDamage::between(*m_marksCache.document, m_session.document());
    switch (damage.kind) {
    case MarksDamage::Kind::nothing:
        // Unchanged marks do not mean an unchanged canvas: paintPicture() compares the picture's
        // cache key and redraws its layer when that differs.
        viewport()->update();
        return;
    case MarksDamage::Kind::everything:
        viewport()->update();
        return;
    case MarksDamage::Kind::area: {
        // An empty area means this step of the stroke needs no repaint. No value means the change
        // is not such a step, and the damage area below is used.
        if (const auto grown = growingStrokeArea()) {
            if (!grown->isEmpty())
                viewport()->update(*grown);
            return;
        }
        // Outlines and handles of the changed marks lie a few screen points beyond them.
        const QRectF device = toViewport().mapRect(QRectF(damage.area.x, damage.area.y, damage.area.width,
                                                          damage.area.height));
        viewport()->update(device.adjusted(-10, -10, 10, 10).toAlignedRect());
        return;
    }
    }
}

std::optional<QRect> CanvasView::growingStrokeArea()
{
    const AnnotationDocument& document = m_session.document();
    const MarksCache& cache = m_marksCache;
    // The marks layer must be the one shown, and nothing drawn over the stroke may move with it.
    if (!cache.document || document.annotations.isEmpty() || m_session.mode() != EditorMode::marks
        || m_session.editingTextID() || m_session.selection().contains(document.annotations.last().id)
        || cache.transform != toViewport() || cache.size != viewport()->size() || !cache.hidden.isEmpty())
        return std::nullopt;
    const double ratio = viewport()->devicePixelRatioF();
    const std::optional<QRect> area = m_growingStroke.changedArea(
        *cache.document, document, toViewport() * QTransform::fromScale(ratio, ratio), cache.image.size());
    if (!area || area->isEmpty())
        return area;
    // Back from device pixels to viewport units, rounded outwards: at ratio 2, x 101 with width 5
    // spans 50.5 to 53 and becomes 50 to 53, so a half-covered column is repainted too.
    return QRectF(area->x() / ratio, area->y() / ratio, area->width() / ratio, area->height() / ratio)
        .toAlignedRect();
}

void CanvasView::layoutCanvas()
{
    const CanvasLayout layout = currentLayout();
    // The canvas does not move under a running gesture; it catches up at the release.
    if (m_laidOut && (*m_laidOut == layout || gestureRunning())) {
        // An unchanged layout still needs a repaint, because a change of selection or tool also
        // ends up here.
        viewport()->update();
        return;
    }
    const std::optional<CanvasLayout> old = m_laidOut;
    // Stored first because updateScrollBars() reads it; the new ranges must then be in place
    // before keepPictureInPlace() moves the bars.
    m_laidOut = layout;
    updateScrollBars();
    if (old)
        keepPictureInPlace(*old, layout);
    viewport()->update();
}

void CanvasView::keepPictureInPlace(const CanvasLayout& from, const CanvasLayout& to)
{
    // When the margin differs, as when the crop tool is taken up or put down, the scroll values
    // are left as they are.
    if (from.margin != to.margin)
        return;
    const double m = magnification();
    // If the displayed part grows to the left from x 0 to x -100, at scale 2 and zoom 1, this
    // gives 50: the bar moves on by 50 and the picture stays put on screen.
    const double dx = (from.rect.x - to.rect.x) / to.scale * m;
    const double dy = (from.rect.y - to.rect.y) / to.scale * m;
    if (dx != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(dx));
    if (dy != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(dy));
}

double CanvasView::magnification() const
{
    // Clamped on reading too, since the session may hold a value outside the limits.
    return std::clamp(m_session.magnification(), minMagnification, maxMagnification);
}

void CanvasView::setMagnification(double magnification, std::optional<QPointF> anchor)
{
    const double m = std::clamp(magnification, minMagnification, maxMagnification);
    // Finiteness is tested on the argument, because clamping would turn infinity into 8. The
    // comparison uses the session's raw value, so one outside the limits is still replaced by the
    // limit.
    if (!std::isfinite(magnification) || m == m_session.magnification())
        return;
    const QPointF at = anchor.value_or(QRectF(viewport()->rect()).center());
    // Must be taken before the session changes, as the mapping reads the current zoom.
    const Point kept = pixelAt(at);
    m_session.setMagnification(m);
    // paintScaled() stretches the old layers just while this timer runs, so it has to be started
    // before the next paint.
    m_zoomSettle.start();
    updateScrollBars();
    // If the kept point moved from x 200 to x 250, the bar advances by 50 to bring it back. At the
    // end of a range, or on a centred canvas, the bar cannot move that far and the point shifts.
    const QPointF now = viewportPoint(kept);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(now.x() - at.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(now.y() - at.y()));
    viewport()->update();
}

void CanvasView::zoomToFit()
{
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    const QSizeF room = viewport()->size();
    if (layout.size.width <= 0 || layout.size.height <= 0 || room.isEmpty())
        return;
    // A canvas of 1600 by 900 points in a room of 800 by 600 gives min(0.5, 0.67, 1) = 0.5. The
    // lower zoom limit still applies, so a huge canvas may not fit entirely.
    setMagnification(std::min({room.width() / layout.size.width, room.height() / layout.size.height, 1.0}));
}

void CanvasView::settleZoom()
{
    // With the timer stopped paintScaled() refuses the old layers, so the next paint draws them
    // anew. That repaint is skipped if no layer was shown scaled.
    m_zoomSettle.stop();
    if (std::exchange(m_drawnScaled, false))
        viewport()->update();
}

QPointF CanvasView::canvasOrigin() const
{
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    const double m = magnification();
    const double width = layout.size.width * m;
    const double height = layout.size.height * m;
    // Each axis is decided on its own. A canvas 301 wide in a room of 400 starts at floor(49.5) =
    // 49, while its height may at the same time be scrolled.
    const QSize room = viewport()->size();
    // Whole pixels: the picture and the marks must fall on the same pixel grid.
    const double x = width < room.width() ? std::floor((room.width() - width) / 2) : -horizontalScrollBar()->value();
    const double y = height < room.height() ? std::floor((room.height() - height) / 2) : -verticalScrollBar()->value();
    return {x, y};
}

void CanvasView::updateScrollBars()
{
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    const double m = magnification();
    const QSize room = viewport()->size();
    // Rounded up so that a last partial pixel can be scrolled into view: 1000.4 in a room of 600
    // gives a range of 0 to 401. A canvas that fits gets 0 to 0.
    const int width = int(std::ceil(layout.size.width * m));
    const int height = int(std::ceil(layout.size.height * m));
    horizontalScrollBar()->setRange(0, std::max(0, width - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, height - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    verticalScrollBar()->setSingleStep(20);
}

QTransform CanvasView::toViewport() const
{
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    const QPointF origin = canvasOrigin();
    const double m = magnification();
    // The leftmost factor applies first. The origin is already in viewport units, so it must come
    // after the zoom.
    return layout.toView() * QTransform::fromScale(m, m) * QTransform::fromTranslate(origin.x(), origin.y());
}

Point CanvasView::pixelAt(QPointF viewportPoint) const
{
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    return layout.pixel((viewportPoint - canvasOrigin()) / magnification());
}

QPointF CanvasView::viewportPoint(Point pixel) const
{
    const CanvasLayout layout = m_laidOut.value_or(currentLayout());
    return canvasOrigin() + layout.viewPoint(pixel) * magnification();
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The layout does not depend on the viewport's size, so new ranges are enough; canvasOrigin()
    // works out the centring afresh on each call.
    updateScrollBars();
}

void CanvasView::scrollContentsBy(int, int)
{
    // The offsets are not needed, as canvasOrigin() reads the bars, which already hold their new
    // values.
    viewport()->update();
}

PointerInput CanvasView::input(QMouseEvent* event, int clickCount) const
{
    return {pixelAt(event->position()), clickCount, event->modifiers().testFlag(Qt::ShiftModifier),
            event->modifiers().testFlag(Qt::AltModifier)};
}

void CanvasView::press(QMouseEvent* event, int clickCount)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The viewport takes no focus, so the view asks for it here to receive the keys.
    setFocus(Qt::MouseFocusReason);
    const PointerInput pointer = input(event, clickCount);
    if (m_session.mode() == EditorMode::picture)
        pictureInteraction().mouseDown(pointer);
    else
        interaction().mouseDown(pointer);
    updateCursor(event->position());
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    press(event, 1);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so the gestures see a press with count 1
    // and then one with count 2.
    press(event, 2);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    // For a move event button() is always Qt::NoButton; the held ones are in buttons().
    if (event->buttons().testFlag(Qt::LeftButton)) {
        const PointerInput pointer = input(event, 1);
        if (m_session.mode() == EditorMode::picture) {
            pictureInteraction().mouseDragged(pointer);
        } else {
            if (interaction().isResizing())
                viewport()->setCursor(Qt::ClosedHandCursor);
            interaction().mouseDragged(pointer);
        }
    } else {
        updateCursor(event->position());
    }
    updateLoupe(event->position());
    if (pointerMoved)
        pointerMoved(event->position());
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const PointerInput pointer = input(event, 1);
    if (m_session.mode() == EditorMode::picture)
        pictureInteraction().mouseUp(pointer);
    else
        interaction().mouseUp(pointer);
    // A layout held back during the gesture catches up now.
    scheduleLayout();
    updateCursor(event->position());
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A notch of a common wheel counts 120 and zooms by 1.25; half a notch gives about 1.118, and
    // a notch back 0.8, so steps forth and back cancel out within the limits.
    const double steps = event->angleDelta().y() / 120.0;
    setMagnification(magnification() * std::pow(1.25, steps), event->position());
    event->accept();
}

// Receives the events sent to the viewport. What is not used up here must reach the base class,
// which calls the mouse, wheel and paint handlers.
bool CanvasView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change: a value of 0.1 takes a zoom of 2 to 2.2.
            setMagnification(magnification() * (1 + gesture->value()), gesture->position());
            return true;
        }
        break;
    }
    case QEvent::Leave:
        m_loupe.hide();
        if (pointerMoved)
            pointerMoved(std::nullopt);
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    // Unused keys go to the base class, where the arrows scroll.
    if (!keys().keyPress(*event)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    // A new tool or eraser size shows in the cursor at once.
    if (viewport()->underMouse())
        updateCursor(viewport()->mapFromGlobal(QCursor::pos()));
}

void CanvasView::updateCursor(QPointF viewportPoint)
{
    const Point pixel = pixelAt(viewportPoint);
    QCursor cursor;
    if (m_session.mode() == EditorMode::picture) {
        PictureInteraction& picture = pictureInteraction();
        cursor = picture.isOverSelection(pixel) ? QCursor(Qt::OpenHandCursor) : picture.cursor();
    } else if (interaction().selectedHandle(pixel)) {
        cursor = Qt::OpenHandCursor;
    } else if (m_session.tool() == EditorTool::select) {
        cursor = Qt::ArrowCursor;
    } else if (m_session.tool() == EditorTool::text) {
        cursor = Qt::IBeamCursor;
    } else {
        cursor = Qt::CrossCursor;
    }
    viewport()->setCursor(cursor);
}

void CanvasView::updateLoupe(QPointF viewportPoint)
{
    if (m_session.mode() != EditorMode::picture || m_session.pictureTool() != PictureTool::eyedropper) {
        m_loupe.hide();
        return;
    }
    const Point pixel = pixelAt(viewportPoint);
    // Off the picture (the centring margins, the paper of a grown canvas) a click picks
    // nothing, so there is nothing to show.
    if (!PixelSampling::color(m_session.picture(), pixel)) {
        m_loupe.hide();
        return;
    }
    m_loupe.show(viewportPoint, QPoint(int(std::floor(pixel.x)), int(std::floor(pixel.y))), m_session.picture(),
                 QRectF(viewport()->rect()), false);
}

void CanvasView::hideLoupe()
{
    m_loupe.hide();
}

} // namespace tarnwick
