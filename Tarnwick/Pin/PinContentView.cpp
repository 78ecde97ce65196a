/*
 * Paints the pin's picture and turns pointer, wheel, pinch and key events into calls on the
 * delegate. Dragging is the exception: the view moves its window itself, with m_dragFrom set from
 * press to release as the only drag state. Presses and moves it has no use for are ignored, so
 * that they travel on to the panel around it, which handles resizing. Painting goes through
 * shownPicture(), which keeps one scaled copy for the current size.
 */
#include "Tarnwick/Pin/PinContentView.h"

#include "Tarnwick/Pin/PinContentDelegate.h"
#include "Tarnwick/Pin/PinText.h"
#include "Tarnwick/Pin/TextSelectionOverlay.h"
#include "Tarnwick/SharedUI/RoundButton.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace tarnwick {

// The overlay is created before the buttons, so they are stacked above it and stay clickable
// although it covers the whole view.
PinContentView::PinContentView(QImage image, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_overlay(new TextSelectionOverlay(this))
    , m_closeButton(new RoundButton(QStringLiteral("xmark"), pinText("Close"), this))
    , m_editButton(new RoundButton(QStringLiteral("pencil"), pinText("Annotate"), this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a pressed button have to arrive too: mouseMoveEvent passes them on for the
    // resize cursors.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->pinClose();
    });
    connect(m_editButton, &QAbstractButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->pinEdit();
    });
    setButtonsShown(false);
}

void PinContentView::setButtonsShown(bool shown)
{
    m_closeButton->setVisible(shown);
    m_editButton->setVisible(shown);
}

// Asks whether the button would show if the view did, so the answer does not depend on the pin
// itself being on screen. One button speaks for both, as setButtonsShown switches them together.
bool PinContentView::buttonsShown() const
{
    return m_closeButton->isVisibleTo(this);
}

// A quarter of the shorter side, at most 16: a view 40 points high gets 10, and from 64 points on
// it stays 16.
qreal PinContentView::cornerRadius() const
{
    return std::min(16.0, std::min(width(), height()) / 4.0);
}

bool PinContentView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change in scale since the last event, so 0.05 becomes a
            // factor of 1.05.
            if (m_delegate)
                m_delegate->pinZoom(1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void PinContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath outline;
    outline.addRoundedRect(bounds, cornerRadius(), cornerRadius());
    painter.setClipPath(outline);
    painter.drawImage(bounds, shownPicture());
    // The outline's stroke lies half outside the path; with the clip still on, that half would be
    // cut off at the corners.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 51), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

const QImage& PinContentView::shownPicture()
{
    // Compared in device pixels: a 400 x 300 view at ratio 2 needs 800 x 600, so a 1600 x 1200
    // picture is scaled down once and the copy reused until that size changes. If even one side
    // reaches the picture's own, the original is returned. The reference is to a member and holds
    // until the next call or resize.
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (pixels.width() >= m_image.width() || pixels.height() >= m_image.height() || pixels.isEmpty()) {
        // Enlarged, a copy would only cost memory: the picture is drawn as it is.
        m_scaled = QImage();
        return m_image;
    }
    if (m_scaled.size() != pixels) {
        m_scaled = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return m_scaled;
}

void PinContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
    m_closeButton->move(buttonInset, buttonInset);
    m_editButton->move(width() - buttonInset - m_editButton->sizeHint().width(), buttonInset);
}

void PinContentView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setButtonsShown(true);
}

// Moving onto one of the buttons does not end up here, since they are children of the view; they
// stay shown while the pointer is on them.
void PinContentView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setButtonsShown(false);
}

bool PinContentView::onEdge(QPointF p) const
{
    return p.x() < resizeMargin || p.y() < resizeMargin || p.x() >= width() - resizeMargin
        || p.y() >= height() - resizeMargin;
}

void PinContentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        if (m_delegate)
            m_delegate->pinClose();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Done before the edge test, so a press that starts a resize also brings the pin forward and
    // gives it the keys.
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    // The panel resizes the pin by its edges.
    if (onEdge(event->position())) {
        event->ignore();
        return;
    }
    m_dragFrom = event->globalPosition();
}

void PinContentView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton)) {
        // The panel sets the resize cursors.
        event->ignore();
        return;
    }
    // Global positions are used because the view moves along with the window; local ones would
    // shift under the pointer at each step.
    const QPointF step = event->globalPosition() - *m_dragFrom;
    m_dragFrom = event->globalPosition();
    window()->move(window()->pos() + step.toPoint());
    // What was not moved (the rounding) waits for the next step.
    *m_dragFrom -= step - QPointF(step.toPoint());
}

void PinContentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom.reset();
}

void PinContentView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        if (m_delegate)
            m_delegate->pinEdit();
    }
}

void PinContentView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120 units. Powers make notches add up: one gives 1.1, two give 1.21,
        // and one back gives 1/1.1, which undoes the first.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0 && m_delegate)
            m_delegate->pinZoom(std::pow(1.1, notches));
        // Leaves even when there was no vertical turn, so scrolling with Ctrl held never fades the
        // pin.
        return;
    }
    // Only a touchpad's precise scrolling fades; a mouse wheel's notches do nothing.
    if (!event->pixelDelta().isNull() && m_delegate)
        m_delegate->pinFade(event->pixelDelta().y());
}

// True means the key is used up, even when there is no delegate to tell. Zoom keys without Ctrl,
// and Ctrl+C or Ctrl+A while the overlay is inactive, return false and go to the base class.
bool PinContentView::handleKey(const QKeyEvent& event)
{
    const bool control = event.modifiers() & Qt::ControlModifier;
    const double step = (event.modifiers() & Qt::ShiftModifier) ? 10 : 1;
    PinContentDelegate* d = m_delegate;
    switch (event.key()) {
    case Qt::Key_Escape:
        if (d)
            d->pinClose();
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        if (!control)
            return false;
        if (d)
            d->pinZoom(1.25);
        return true;
    case Qt::Key_Minus:
        if (!control)
            return false;
        // The inverse of 1.25, so zooming in and out once multiplies to 1.
        if (d)
            d->pinZoom(0.8);
        return true;
    case Qt::Key_0:
        if (!control)
            return false;
        if (d)
            d->pinResetSize();
        return true;
    case Qt::Key_C:
        if (!control || !m_overlay->isActive())
            return false;
        if (d)
            d->pinCopySelection();
        return true;
    case Qt::Key_A:
        if (!control || !m_overlay->isActive())
            return false;
        m_overlay->selectAll();
        return true;
    case Qt::Key_Left:
        if (d)
            d->pinMove(-step, 0);
        return true;
    case Qt::Key_Right:
        if (d)
            d->pinMove(step, 0);
        return true;
    case Qt::Key_Up:
        if (d)
            d->pinMove(0, -step);
        return true;
    case Qt::Key_Down:
        if (d)
            d->pinMove(0, step);
        return true;
    default:
        return false;
    }
}

void PinContentView::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(*event))
        QWidget::keyPressEvent(event);
}

void PinContentView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_delegate)
        return;
    // Owned here for as long as exec() runs, and deleted once the menu has closed.
    const std::unique_ptr<QMenu> menu = m_delegate->pinMenu();
    if (menu)
        menu->exec(event->globalPos());
}

} // namespace tarnwick
