/*
 * Paints the current colour and size and reports presses through onClick. Its owner pushes the
 * state in with update(); the mouse and the accessibility press both check the same m_enabled flag
 * before they run the callback.
 */
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/BarButtonAccessibility.h"

#include <QMouseEvent>
#include <QPainter>

namespace tarnwick {

StyleButton::StyleButton(QWidget* parent) : QWidget(parent)
{
    BarButtonAccessibility::install();
    setFixedSize(sizeHint());
    setAccessibleName(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Style")));
    setToolTip(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Color and Thickness")));
}

double StyleButton::dotDiameter(SizeLevel level)
{
    // Each level adds 2.5 points: a level of value 2 gives 7 + 5 = 12.
    return 7 + 2.5 * int(level);
}

void StyleButton::update(const RGBA& color, SizeLevel size, bool enabled)
{
    m_color = color;
    m_size = size;
    // This is the button's own flag; the widget itself stays enabled in Qt and still receives
    // mouse events, so each handler has to test it.
    m_enabled = enabled;
    // The qualified name is needed because the three-argument update() hides the one that
    // schedules a repaint.
    QWidget::update();
}

bool StyleButton::accessibilityPress()
{
    if (!m_enabled)
        return false;
    if (onClick)
        onClick();
    // An enabled button reports the press as handled even when no callback is set.
    return true;
}

void StyleButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_enabled && onClick)
        onClick();
}

void StyleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_enabled ? 1.0 : 0.35);
    const QPointF c = QRectF(rect()).center();
    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlphaF(0.5f * 0.6f);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the outline, so its width is taken off: radius 9.25 plus half of 1.5 makes
    // a ring 20 points across.
    const double ringSide = 20 - 1.5;
    painter.drawEllipse(c, ringSide / 2, ringSide / 2);
    const double d = dotDiameter(m_size);
    QColor dot = m_color.color();
    if (!dot.isValid())
        dot = Qt::red;
    painter.setPen(QPen(QColor(0, 0, 0, int(0.15 * 255)), 0.5));
    painter.setBrush(dot);
    painter.drawEllipse(c, d / 2, d / 2);
}

} // namespace tarnwick
