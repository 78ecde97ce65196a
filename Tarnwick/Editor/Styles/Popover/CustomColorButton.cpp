/*
 * Paints a rainbow disc for a colour and, on a click, opens the shared panel on it through the
 * bridge. Colours picked there go to the callback and not into the button: m_color is fixed at
 * construction, so showing another colour takes a new button. The bridge is held by reference and
 * must outlive the button.
 */
#include "Tarnwick/Editor/Styles/Popover/CustomColorButton.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Previews/StyleTile.h"
#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>

namespace tarnwick {

CustomColorButton::CustomColorButton(const RGBA& color, ColorPanelBridge& bridge,
                                     std::function<void(const RGBA&)> pick, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_bridge(bridge)
    , m_pick(std::move(pick))
{
    setFixedSize(side, side);
    setToolTip(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Other color…")));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    // A click keeps the keyboard where it was (in the number field).
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { m_bridge.open(m_color, m_pick); });
}

bool CustomColorButton::isCustom(const RGBA& color)
{
    return std::find(rgba::palette.begin(), rgba::palette.end(), color) == rgba::palette.end();
}

bool CustomColorButton::hitButton(const QPoint& pos) const
{
    return StyleTile::onDisc(rect(), pos);
}

void CustomColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool custom = isCustom(m_color);
    // A palette colour gets a disc 18 wide, one less on each side; a custom one fills the full 20
    // to make room for the dot.
    const QRectF disc = QRectF(0, 0, side, side).adjusted(custom ? 0 : 1, custom ? 0 : 1, custom ? 0 : -1,
                                                          custom ? 0 : -1);
    // Counter-clockwise from zero, as the hues run round a colour wheel.
    QConicalGradient rainbow(disc.center(), 0);
    const QList<QColor> hues{Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(128, 0, 255), Qt::red};
    // Seven colours make six equal steps, with yellow at 1/6 and cyan at 3/6. Red stands at both 0
    // and 1, so the circle closes without a seam.
    for (qsizetype i = 0; i < hues.size(); ++i)
        rainbow.setColorAt(double(i) / double(hues.size() - 1), hues[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rainbow);
    painter.drawEllipse(disc);
    if (!custom)
        return;
    // An inset of 5 on each side leaves a dot 10 wide within the 20 of the disc, and a ring 5 wide
    // around it.
    const QRectF dot = disc.adjusted(5, 5, -5, -5);
    painter.setBrush(m_color.color());
    painter.drawEllipse(dot);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5));
    // A pen is centred on its outline, so moving in by half of its 1.5 keeps the white line within
    // the dot.
    painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
}

} // namespace tarnwick
