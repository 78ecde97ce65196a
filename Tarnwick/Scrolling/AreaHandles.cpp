/*
 * Puts a small draggable panel outside each corner of a rectangle and turns mouse movement on it
 * into a new rectangle. A view's mouse move goes to drag(), which computes the area, stores it
 * through setArea(), repositions all four panels and then reports through onChange; the mouse
 * release reports once through onCommit. Areas are kept in points measured from the primary
 * screen's top-left corner, so Qt positions are shifted by that origin on the way in and out.
 */
#include "Tarnwick/Scrolling/AreaHandles.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/SharedUI/Screens.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

QPoint primaryScreenOrigin()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

// Inverse of the shift in mouseMoveEvent. With the primary screen at (1920, 0) in Qt, a global x
// of 78.4 rounds to 78 and becomes 1998.
QRect roundedQtRect(const GlobalRect& r)
{
    const QPoint origin = primaryScreenOrigin();
    return QRect(int(std::lround(r.minX())) + origin.x(), int(std::lround(r.minY())) + origin.y(),
                 int(std::lround(r.width())), int(std::lround(r.height())));
}

bool isLeft(AreaHandles::Corner c)
{
    return c == AreaHandles::Corner::topLeft || c == AreaHandles::Corner::bottomLeft;
}

bool isTop(AreaHandles::Corner c)
{
    return c == AreaHandles::Corner::topLeft || c == AreaHandles::Corner::topRight;
}

class HandleView final : public QWidget {
public:
    HandleView(AreaHandles& owner, AreaHandles::Corner corner) : m_owner(owner), m_corner(corner)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        // True for topLeft (both true) and bottomRight (both false), whose resize direction runs
        // along the falling diagonal.
        const bool falling = isLeft(corner) == isTop(corner);
        setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal dot = underMouse() ? 11 : 7;
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(QPen(QColor(0, 0, 0, 115), 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, dot / 2, dot / 2);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Mouse tracking also delivers moves with no button held; without this test, hovering
        // would resize the area.
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPointF at = event->globalPosition() - QPointF(primaryScreenOrigin());
        m_owner.drag(m_corner, GlobalPoint{at.x(), at.y()});
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_owner.release(); }

private:
    AreaHandles& m_owner;
    AreaHandles::Corner m_corner;
};

} // namespace

AreaHandles::AreaHandles(const GlobalRect& area, const GlobalRect& bounds)
    : m_area(area), m_bounds(bounds)
{
    const kestrin::PanelBehaviour behaviour{.focusable = false, .clickable = true};
    for (Corner corner : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight}) {
        auto panel = std::make_unique<kestrin::FloatingPanel>(QRect(0, 0, side, side), kestrin::WindowLevel::status,
                                                              behaviour);
        panel->setPartOfCapture(true);
        panel->setContent(new HandleView(*this, corner));
        panel->setCornerRadius(side / 2.0);
        m_panels[size_t(corner)] = std::move(panel);
    }
    // Calls place() directly, since setArea() would return early for the unchanged area. All four
    // panels must exist by now.
    place();
}

// Defined here because the header only forward-declares FloatingPanel, and unique_ptr needs the
// complete type to delete it.
AreaHandles::~AreaHandles() = default;

GlobalRect AreaHandles::handleRect(const GlobalRect& area, Corner corner)
{
    const double x = isLeft(corner) ? area.minX() - side : area.maxX();
    const double y = isTop(corner) ? area.minY() - side : area.maxY();
    return GlobalRect(x, y, side, side);
}

// For area (100, 100, 200 x 150) with bottomRight dragged to (120, 400), the anchor is (100, 100),
// x is raised to 140 and the result is (100, 100, 40 x 300) if the bounds allow it.
GlobalRect AreaHandles::dragged(const GlobalRect& area, Corner corner, GlobalPoint to, const GlobalRect& bounds)
{
    const double anchorX = isLeft(corner) ? area.maxX() : area.minX();
    const double anchorY = isTop(corner) ? area.maxY() : area.minY();
    double x = isLeft(corner) ? std::min(to.x, anchorX - smallest) : std::max(to.x, anchorX + smallest);
    double y = isTop(corner) ? std::min(to.y, anchorY - smallest) : std::max(to.y, anchorY + smallest);
    x = std::min(bounds.maxX(), std::max(bounds.minX(), x));
    y = std::min(bounds.maxY(), std::max(bounds.minY(), y));
    return GlobalRect(std::min(anchorX, x), std::min(anchorY, y), std::abs(x - anchorX), std::abs(y - anchorY));
}

void AreaHandles::place()
{
    for (Corner corner : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight})
        m_panels[size_t(corner)]->setGeometry(roundedQtRect(handleRect(m_area, corner)));
}

// Does not call onChange or clamp to the bounds; drag() does both around it.
void AreaHandles::setArea(const GlobalRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    place();
}

void AreaHandles::show()
{
    for (auto& panel : m_panels)
        panel->orderFront();
}

void AreaHandles::close()
{
    for (auto& panel : m_panels)
        panel->orderOut();
}

void AreaHandles::retire()
{
    for (auto& panel : m_panels) {
        if (panel->isTranslucent()) {
            auto* fade = new QPropertyAnimation(panel.get(), "windowOpacity", panel.get());
            // With no start value set, the fade begins at the panel's current opacity.
            fade->setDuration(250);
            fade->setEndValue(0.0);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // Fires 50 ms after the fades are due to end. The first panel is the context object, so
    // destroying the handles earlier cancels the call and the captured pointer is not used.
    QTimer::singleShot(300, m_panels[0].get(), [this] { close(); });
}

void AreaHandles::drag(Corner corner, GlobalPoint to)
{
    m_dragged = true;
    setArea(dragged(m_area, corner, to, m_bounds));
    if (onChange)
        onChange(m_area);
}

void AreaHandles::release()
{
    // A click without movement commits nothing. The flag is cleared before the callback runs, so
    // one drag commits once.
    if (!std::exchange(m_dragged, false))
        return;
    if (onCommit)
        onCommit(m_area);
}

} // namespace tarnwick
