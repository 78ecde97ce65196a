/*
 * Draws an onboarding sidebar row and presents it to assistive tools as a selectable button. The
 * owner passes progress in through setState(), which stores three flags; the colour getters and
 * paintEvent() read them at the next repaint, and StepRowAccessible reads the current flag when a
 * client asks for the state. A click does not move these flags: they change at the next
 * setState().
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingStepRow.h"

#include "KestrinKit/KestrinSettingsUI/IconTile.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace kestrin {

namespace {

constexpr int stepTileSize = 22;
constexpr int spacing = 10;
constexpr QMargins padding{8, 5, 8, 5};
const QColor checkGreen(0x34, 0xc7, 0x59);

// A button that tells assistive tools which step is the current one: its row is selected.
class StepRowAccessible final : public QAccessibleWidget {
public:
    explicit StepRowAccessible(OnboardingStepRow* row) : QAccessibleWidget(row, QAccessible::Button) { }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isCurrent();
        return state;
    }
    QStringList actionNames() const override { return row()->isEnabled() ? QStringList{pressAction()} : QStringList(); }
    void doAction(const QString& name) override
    {
        // A client may act on a list it read before the row was disabled, so the check is repeated
        // here.
        if (name == pressAction() && row()->isEnabled())
            row()->click();
    }

private:
    OnboardingStepRow* row() const { return static_cast<OnboardingStepRow*>(widget()); }
};

QAccessibleInterface* makeStepRowAccessible(const QString& className, QObject* object)
{
    // Qt passes the class name with its namespace, so it is compared with the meta-object's own
    // name. The match also makes the cast valid; null leaves other classes to their own factories.
    if (className == QLatin1StringView(OnboardingStepRow::staticMetaObject.className()))
        return new StepRowAccessible(static_cast<OnboardingStepRow*>(object));
    return nullptr;
}

} // namespace

OnboardingStepRow::OnboardingStepRow(OnboardingStep step, QWidget* parent) : QAbstractButton(parent), m_step(std::move(step))
{
    // One factory serves every row, so the first row built registers it and later ones skip this.
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(makeStepRowAccessible); });
    setText(m_step.title);
    setAccessibleName(m_step.title);
    setFont(SettingsStyle::font(13));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingStepRow::setState(bool reached, bool current, bool done)
{
    if (m_reached == reached && m_current == current && m_done == done)
        return;
    const bool selectionMoved = m_current != current;
    m_reached = reached;
    m_current = current;
    m_done = done;
    update();
    if (selectionMoved) {
        // The flag names what changed, not its new value, so it is set for a row losing the
        // selection too. The event follows the store to m_current, so a client that then asks for
        // the state gets the new one.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QColor OnboardingStepRow::tileColor() const
{
    if (m_reached)
        return m_step.tint;
    QColor grey(Qt::gray);
    grey.setAlphaF(0.45f);
    return grey;
}

QColor OnboardingStepRow::titleColor() const
{
    return m_reached ? SettingsStyle::primary(palette()) : SettingsStyle::secondary(palette());
}

QSize OnboardingStepRow::sizeHint() const
{
    const int text = fontMetrics().horizontalAdvance(m_step.title);
    // Width is 8 + 22 + 10 + text + 10 + 11 + 8, so a 60-pixel title asks for 129. The checkmark's
    // share counts even while it is hidden, which keeps the hint steady when done changes:
    // setState() repaints but asks for no new layout.
    return {padding.left() + stepTileSize + spacing + text + spacing + 11 + padding.right(),
            padding.top() + std::max(stepTileSize, fontMetrics().height()) + padding.bottom()};
}

void OnboardingStepRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_current) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(fill, SettingsStyle::primary(palette(), 0.09));
    }
    const QRect inner = rect().marginsRemoved(padding);
    const QRectF tile(inner.left(), inner.center().y() - stepTileSize / 2.0 + 0.5, stepTileSize, stepTileSize);
    IconTile::paint(painter, tile, m_step.symbol, tileColor());

    const int checkWidth = m_done ? 11 + spacing : 0;
    const QRect textBox(int(tile.right()) + spacing, inner.top(), inner.right() - int(tile.right()) - spacing - checkWidth,
                        inner.height());
    painter.setPen(titleColor());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_step.title, Qt::ElideRight, textBox.width()));
    if (m_done) {
        // The checkmark: 11 pixels, semibold, green.
        const QPointF c(inner.right() - 5.5, inner.center().y() + 0.5);
        QPainterPath mark;
        // The points span 9 pixels and the 2-pixel pen's round caps add one at each end, hence 11.
        mark.moveTo(c + QPointF(-4.5, 0.5));
        mark.lineTo(c + QPointF(-1.5, 3.5));
        mark.lineTo(c + QPointF(4.5, -3.5));
        painter.setPen(QPen(checkGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
}

} // namespace kestrin
