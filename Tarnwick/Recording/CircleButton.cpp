/*
 * Paints a round push button or toggle and describes it to assistive tools. Hover and check
 * changes only ask for a repaint; paintEvent then works out the disc from the current state and
 * calls paintContent, which a subclass can override to replace the symbol and keep the disc. The
 * accessible interface reads every answer from the live button and stores none of its own.
 */
#include "Tarnwick/Recording/CircleButton.h"

#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPainter>

#include <mutex>

namespace tarnwick {

namespace {

constexpr int symbolSide = 16;

// A button with a value of its own: toggles say "On" or "Off" besides their name.
class CircleButtonAccessible final : public QAccessibleWidget {
public:
    explicit CircleButtonAccessible(CircleButton* button) : QAccessibleWidget(button, QAccessible::Button) { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return button()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The widget's base state covers such things as visibility and focus but not checking, so
        // both flags are added here.
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override
    {
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    // Checks the button again, as a tool may act on a name it read before the button was disabled.
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }

private:
    CircleButton* button() const { return static_cast<CircleButton*>(widget()); }
};

QAccessibleInterface* makeCircleButtonAccessible(const QString& className, QObject* object)
{
    // Qt asks with the object's own class name first, then with those of its base classes, so
    // StopButton is served too. Null lets Qt go on looking.
    if (className == QLatin1StringView(CircleButton::staticMetaObject.className()))
        return new CircleButtonAccessible(static_cast<CircleButton*>(object));
    return nullptr;
}

} // namespace

CircleButton::CircleButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    static std::once_flag accessible;
    // Factories belong to the whole process, so only the first button installs this one.
    std::call_once(accessible, [] { QAccessible::installFactory(makeCircleButtonAccessible); });
    setTitle(title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void CircleButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void CircleButton::setOffSymbol(const QString& symbol)
{
    m_offSymbol = symbol;
    update();
}

void CircleButton::setTitle(const QString& title)
{
    setToolTip(title);
    setAccessibleName(title);
}

void CircleButton::setAccessibleValue(const QString& value)
{
    // Tools hear only of a real change, and after the value is stored, since they may read it back
    // at once.
    if (value == m_accessibleValue)
        return;
    m_accessibleValue = value;
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

void CircleButton::setDiscs(Discs discs)
{
    m_discs = discs;
    update();
}

QString CircleButton::shownSymbol() const
{
    return isCheckable() && !isChecked() && !m_offSymbol.isEmpty() ? m_offSymbol : m_symbol;
}

qreal CircleButton::discOpacity() const
{
    // A button that isn't checkable keeps to the off pair, whatever the on values hold.
    const bool on = isCheckable() && isChecked();
    if (on)
        return m_hovered ? m_discs.onHovered : m_discs.on;
    return m_hovered ? m_discs.offHovered : m_discs.off;
}

bool CircleButton::hitButton(const QPoint& position) const
{
    // Only the disc takes clicks, not the corners around it. The limit is 14² = 196: in a 28-point
    // widget (0, 14) gives 196 and hits, (0, 0) gives 392 and misses.
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(position) - centre;
    return d.x() * d.x() + d.y() * d.y() <= side * side / 4.0;
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(0, 0, side, side).translated((width() - side) / 2.0, (height() - side) / 2.0);
    if (discOpacity() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RecordingStyle::primary(discOpacity()));
        painter.drawEllipse(disc);
    }
    paintContent(painter);
}

void CircleButton::paintContent(QPainter& painter)
{
    const bool dim = m_dimmedWhenOff && isCheckable() && !isChecked();
    const QColor ink = dim ? RecordingStyle::secondary(0.7) : RecordingStyle::primary();
    // Rendered at the screen's pixel ratio but drawn into a 16-point box, so it stays sharp on
    // dense displays.
    const QImage image =
        SymbolIcon::image(shownSymbol(), symbolSide, ink, devicePixelRatioF(), SymbolIcon::Weight::medium);
    painter.drawImage(QRectF((width() - symbolSide) / 2.0, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                      image);
}

void CircleButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CircleButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tarnwick
