/*
 * Paints a capsule button whose colours follow m_on, and sizes it from its title and optional
 * symbol. titleX() ties the two together: sizeHint() builds the width on it and paintEvent()
 * starts the text there. After construction the state changes only through setOn(), so an action
 * that wants the chip to flip has to lead to that call.
 */
#include "KestrinKit/KestrinSettingsUI/Chip.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kestrin {

namespace {

constexpr int inset = 9;
constexpr int symbolSize = 10;
constexpr int chipGap = 4;

} // namespace

Chip::Chip(const QString& title, const QIcon& symbol, bool on, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_on(on)
{
    setText(title);
    setFont(SettingsStyle::font(12));
    // Layouts then keep the chip at exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void Chip::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QColor Chip::labelColor() const
{
    return m_on ? SettingsStyle::accent(palette()) : SettingsStyle::secondary(palette());
}

QColor Chip::fillColor() const
{
    return m_on ? SettingsStyle::accent(palette(), 0.12) : QColor(Qt::transparent);
}

QColor Chip::borderColor() const
{
    return m_on ? SettingsStyle::accent(palette(), 0.5) : SettingsStyle::primary(palette(), 0.12);
}

int Chip::titleX() const
{
    // 9 without a symbol, 9 + 10 + 4 = 23 with one.
    return m_symbol.isNull() ? inset : inset + symbolSize + chipGap;
}

QSize Chip::sizeHint() const
{
    // A title 40 wide beside a symbol gives 23 + 40 + 9 = 72.
    return {titleX() + QFontMetrics(font()).horizontalAdvance(text()) + inset, 22};
}

bool Chip::hitButton(const QPoint& pos) const
{
    // The whole rectangle takes clicks, including the corners outside the capsule.
    return rect().contains(pos);
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so half a pixel inwards keeps the 1-pixel border whole
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fillColor());
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(capsule);
    if (!m_symbol.isNull()) {
        const QRect target(inset, (height() - symbolSize) / 2, symbolSize, symbolSize);
        // Rendered for the screen's pixel ratio to stay sharp, in a format with alpha, which the
        // tinting below depends on.
        QImage glyph = m_symbol.pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&glyph);
        // SourceIn keeps the glyph's alpha and replaces its colours, so a symbol of any colour
        // takes the label's.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glyph.rect(), labelColor());
        tint.end();
        painter.drawImage(target, glyph);
    }
    painter.setFont(font());
    painter.setPen(labelColor());
    painter.drawText(QRect(titleX(), 0, width() - titleX(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace kestrin
