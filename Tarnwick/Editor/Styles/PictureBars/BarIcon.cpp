/*
 * A flat tool button that paints itself: a pill-shaped background for its state, then a centred
 * symbol in the text colour. Clicks go through the ordinary button signal to the action given at
 * creation, while setTinted() changes only the look.
 */
#include "Tarnwick/Editor/Styles/PictureBars/BarIcon.h"

#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPainter>
#include <QStyleOptionToolButton>

namespace tarnwick {

namespace {

constexpr int glyphSide = 15;

} // namespace

BarIcon::BarIcon(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    setFixedSize(iconSize);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
    setAttribute(Qt::WA_Hover);
    // An empty action is left unconnected, since calling an empty std::function throws.
    if (action)
        connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

void BarIcon::setTinted(bool tinted)
{
    if (tinted == m_tinted)
        return;
    m_tinted = tinted;
    update();
}

bool BarIcon::hitButton(const QPoint& pos) const
{
    // The whole rectangle takes clicks, including the corners outside the painted pill.
    return rect().contains(pos);
}

void BarIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted after it, background and glyph alike.
    if (!isEnabled())
        painter.setOpacity(0.35);
    const QColor label = palette().color(QPalette::WindowText);
    QColor background = Qt::transparent;
    // The first state that holds wins: a tinted button looks the same while pressed or hovered,
    // and a pressed one does not also show the hover shade.
    if (m_tinted) {
        background = palette().color(QPalette::Highlight);
        background.setAlphaF(0.22f);
    } else if (isDown()) {
        background = label;
        background.setAlphaF(0.16f);
    } else if (underMouse() && isEnabled()) {
        background = label;
        background.setAlphaF(0.09f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    const QRectF pill(rect());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QImage glyph =
        SymbolIcon::image(m_symbol, glyphSide, label, devicePixelRatioF(), SymbolIcon::Weight::medium);
    if (glyph.isNull())
        return;
    // The size is in points, as the widget's is: a glyph 30 pixels wide at ratio 2 counts as 15,
    // so centring stays right at any ratio.
    const QSizeF side = glyph.deviceIndependentSize();
    painter.drawImage(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), glyph);
}

} // namespace tarnwick
