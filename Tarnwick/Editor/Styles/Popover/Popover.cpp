#include "Tarnwick/Editor/Styles/Popover/Popover.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr int gap = 4;

} // namespace

Popover::Popover(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    // Transient: another application taking the keyboard closes it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            hide();
    });
}

Popover::~Popover()
{
    qApp->removeEventFilter(this);
}

void Popover::showAt(QWidget* anchor, const QRect& rect)
{
    m_anchor = anchor;
    m_rect = rect;
    // The window's colours (light or dark); setting them again would repolish every row.
    if (auto* window = anchor ? anchor->window() : nullptr; window && window->palette() != palette())
        setPalette(window->palette());
    adjustSize();
    place();
    if (!isVisible()) {
        qApp->installEventFilter(this);
        show();
        raise();
        activateWindow();
    }
}

void Popover::fit()
{
    adjustSize();
    if (isVisible())
        place();
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rows that come and go change the size; the popover stays centred on its anchor.
    if (isVisible())
        place();
}

void Popover::place()
{
    if (!m_anchor)
        return;
    const QPoint below = m_anchor->mapToGlobal(QPoint(m_rect.center().x(), m_rect.bottom() + 1));
    const QPoint above = m_anchor->mapToGlobal(QPoint(m_rect.center().x(), m_rect.top()));
    QRect frame(QPoint(below.x() - width() / 2, below.y() + gap), size());
    const QScreen* screen = m_anchor->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        if (frame.bottom() > room.bottom())
            frame.moveBottom(above.y() - gap);
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
    }
    move(frame.topLeft());
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !isVisible())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    QWidget* window = widget->window();
    if (window == this || qobject_cast<QColorDialog*>(window))
        return false;
    // A press on the anchor itself toggles: closing here and letting the anchor open again
    // would flicker, so the press is eaten.
    const bool onAnchor = m_anchor && (widget == m_anchor || m_anchor->isAncestorOf(widget));
    hide();
    return onAnchor;
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void Popover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    // Past the window manager, the focus it took falls back to the root window, not to the
    // window the popover belongs to.
    if (m_anchor && isActiveWindow())
        m_anchor->window()->activateWindow();
    QWidget::hideEvent(event);
    emit closed();
}

} // namespace tarnwick
