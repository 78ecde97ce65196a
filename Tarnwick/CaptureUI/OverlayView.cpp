/*
 * Shows one display's snapshot with the overlay's layers and magnifier on top, and passes mouse
 * and key events to the controller in global points. The view makes no selection decisions:
 * refresh reads the controller's state, converts it to local coordinates and hands it to the
 * layers and the magnifier, and paintEvent draws them. Without a controller it ignores events and
 * refreshes but still paints what it last held.
 */
#include "Tarnwick/CaptureUI/OverlayView.h"

#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Core/Geometry/AspectPreset.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/SharedUI/KeyCode.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tarnwick {

namespace {

// Keys as the controller knows them: the A key under any keyboard layout.
int controllerKey(const QKeyEvent& event)
{
    // With Ctrl held the key goes through unchanged, as the controller receives Ctrl separately.
    if (!(event.modifiers() & Qt::ControlModifier) && KeyCode::shortcutCharacter(event) == QLatin1Char('a'))
        return KeyCode::keyA;
    return event.key();
}

} // namespace

OverlayView::OverlayView(DisplaySnapshot snapshot, OverlayController* controller)
    : m_snapshot(std::move(snapshot))
    , m_controller(controller)
{
    // The snapshot covers every exposed point, so Qt need not clear the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is down, and neither the crosshair nor
    // the window highlight could follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    const GlobalRect& frame = m_snapshot.display.frame;
    resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
    m_layers.install(this);
    m_magnifier.install(this);
}

// One view point equals one global point, so only the display's origin is added: on a display
// starting at x 1920, local 10 becomes 1930. It also holds for positions outside the view.
GlobalPoint OverlayView::globalPoint(QPointF local) const
{
    const GlobalRect& frame = m_snapshot.display.frame;
    return {frame.minX() + local.x(), frame.minY() + local.y()};
}

// The inverse of globalPoint. A point on another display gives coordinates outside the view, such
// as negative ones for a display to the left.
QPointF OverlayView::localPoint(GlobalPoint global) const
{
    const GlobalRect& frame = m_snapshot.display.frame;
    return {global.x - frame.minX(), global.y - frame.minY()};
}

QRectF OverlayView::localRect(const GlobalRect& global) const
{
    const GlobalRect r = global.standardized();
    return {localPoint(r.origin()), QSizeF(r.width(), r.height())};
}

void OverlayView::refresh()
{
    if (!m_controller)
        return;
    const OverlayController& controller = *m_controller;
    // Set only when the cursor is on this display, so the views of the other displays hide their
    // crosshair and magnifier.
    std::optional<QPointF> pointer;
    if (controller.cursor() && m_snapshot.display.frame.contains(*controller.cursor()))
        pointer = localPoint(*controller.cursor());
    if (controller.mode() == OverlayMode::window)
        refreshWindow(controller);
    else
        refreshArea(controller, pointer);
    refreshMagnifier(controller, pointer);
}

void OverlayView::refreshArea(const OverlayController& controller, const std::optional<QPointF>& pointer)
{
    const QRectF bounds = rect();
    const std::optional<GlobalRect> selected = controller.selectedRect();
    std::optional<QRectF> selection;
    std::optional<QSize> pixelSize;
    if (selected) {
        // A display that the selection does not reach gets no rectangle here, and showArea then
        // leaves it undimmed.
        if (const auto shown = selected->intersection(m_snapshot.display.frame))
            selection = localRect(*shown);
        // The label gives the size in this display's pixels, not in points. If no pixel rectangle
        // results, the label stays hidden.
        if (const auto pixels = CoordinateSpace::pixelRect(*selected, m_snapshot.display))
            pixelSize = QSize(pixels->width, pixels->height);
    }
    // Square takes precedence over the chosen preset. Otherwise the controller's aspect must be a
    // valid index into the presets, even while nothing is selected.
    const QString ratio = controller.isSquare() ? QStringLiteral("1:1") : AspectPreset::all().at(controller.aspect()).name;
    m_layers.showArea(selection, bounds, pixelSize, ratio);
    // The crosshair helps to place the start of a drag and goes as soon as the controller holds a
    // selection.
    const bool crosshair = pointer && controller.appearance().showCrosshair && !controller.selection();
    m_layers.showCrosshair(crosshair ? pointer : std::nullopt, bounds);
}

void OverlayView::refreshWindow(const OverlayController& controller)
{
    std::optional<QRectF> highlight;
    if (const auto& window = controller.hoveredWindow()) {
        // A window lying across two displays is highlighted on both, each view showing its own
        // part.
        if (const auto shown = window->frame.intersection(m_snapshot.display.frame))
            highlight = localRect(*shown);
    }
    m_layers.showWindow(highlight, rect());
    m_layers.showCrosshair(std::nullopt, rect());
}

void OverlayView::refreshMagnifier(const OverlayController& controller, const std::optional<QPointF>& pointer)
{
    if (!controller.appearance().showMagnifier || !pointer || controller.mode() != OverlayMode::area
        || !controller.cursor()) {
        m_magnifier.hide();
        return;
    }
    // The magnifier needs a pixel of the snapshot as well as the view point, since the picture may
    // have more pixels than the view has points.
    const QPoint pixel = CoordinateSpace::pixel(*controller.cursor(), m_snapshot.display);
    m_magnifier.show(*pointer, pixel, m_snapshot.image, rect(), true);
}

void OverlayView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Drawn as captured: a conversion first would cost more than it saves.
    const QImage& picture = m_snapshot.image;
    // Picture pixels per view point: a 3840-pixel picture in a 1920-point view gives 2, so a part
    // at x 100, 50 wide, is read from pixel 200, 100 wide. The lower limit of 1 avoids dividing by
    // zero in an empty view.
    const double scaleX = double(picture.width()) / std::max(1, width());
    const double scaleY = double(picture.height()) / std::max(1, height());
    for (const QRect& part : event->region()) {
        const QRectF source(part.x() * scaleX, part.y() * scaleY, part.width() * scaleX, part.height() * scaleY);
        painter.drawImage(QRectF(part), picture, source);
    }
    // The layers draw in full, but Qt clips them to the region just refilled from the snapshot, so
    // translucent colours do not build up on older pixels.
    m_layers.paint(painter);
    m_magnifier.paint(painter);
    if (m_controller)
        m_controller->viewPainted(this);
}

void OverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_controller)
        return;
    const GlobalPoint at = globalPoint(event->position());
    // A move event names no button of its own, so the held buttons tell a drag from a hover. Qt
    // keeps sending a drag to the view where it was pressed, even beyond its edges.
    if (event->buttons() & Qt::LeftButton)
        m_controller->mouseDragged(at, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::AltModifier);
    else
        m_controller->mouseMoved(at);
}

void OverlayView::mousePressEvent(QMouseEvent* event)
{
    if (!m_controller)
        return;
    if (event->button() == Qt::LeftButton)
        m_controller->mouseDown(globalPoint(event->position()));
    else if (event->button() == Qt::RightButton)
        m_controller->finish(OverlayResult::cancelled());
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_controller && event->button() == Qt::LeftButton)
        m_controller->mouseUp(globalPoint(event->position()));
}

void OverlayView::keyPressEvent(QKeyEvent* event)
{
    if (!m_controller)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifier state may not yet include the key being pressed, so that key is counted as
    // down: pressing Shift while Alt is held reports both.
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt) {
        m_controller->modifiersChanged(event->key() == Qt::Key_Shift || (modifiers & Qt::ShiftModifier),
                                       event->key() == Qt::Key_Alt || (modifiers & Qt::AltModifier));
        return;
    }
    m_controller->keyDown(controllerKey(*event), event->isAutoRepeat(), modifiers & Qt::ShiftModifier,
                          modifiers & Qt::ControlModifier);
}

void OverlayView::keyReleaseEvent(QKeyEvent* event)
{
    // Holding a key can produce repeated releases, which must not reach the controller as the key
    // being let go.
    if (!m_controller || event->isAutoRepeat())
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt) {
        // The mirror of the press: the released key counts as up even if the event's modifiers
        // still include it.
        m_controller->modifiersChanged(event->key() != Qt::Key_Shift && (modifiers & Qt::ShiftModifier),
                                       event->key() != Qt::Key_Alt && (modifiers & Qt::AltModifier));
        return;
    }
    m_controller->keyUp(event->key());
}

bool OverlayView::focusNextPrevChild(bool)
{
    // Refusing the focus change lets Tab arrive in keyPressEvent like other keys.
    return false;
}

} // namespace tarnwick
