/*
 * Draws a capsule from three values handed in together through show(), which asks for a new layout
 * only when the width may change and for a repaint only when something drawn does. sizeHint() and
 * paintEvent() step through the same paddings, symbol and cut name, so a change to one belongs in
 * the other too, or the content no longer fits.
 */
#include "Tarnwick/Recording/Setup/MicrophoneChip.h"

#include "Tarnwick/Recording/LevelBars.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/RecordingTexts.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPainter>

namespace tarnwick {

namespace {

constexpr int leading = 9;
constexpr int trailing = 11;
constexpr int chipHeight = 28;
constexpr int spacing = 6;
constexpr int symbolSide = 14;

} // namespace

MicrophoneChip::MicrophoneChip(QWidget* parent) : QAbstractButton(parent)
{
    setFont(RecordingStyle::font(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(RecordingTexts::text("Microphone"));
    setAccessibleName(RecordingTexts::text("Microphone"));
    // A click leaves the keyboard focus where it was, such as in a field being typed into.
    setFocusPolicy(Qt::NoFocus);
}

void MicrophoneChip::show(const QString& name, bool isOn, std::optional<float> level)
{
    // Compared before the fields are overwritten. The width depends on whether there is a level,
    // not on how high it is.
    const bool resized = name != m_name || level.has_value() != m_level.has_value();
    // Small changes of level that light the same number of bars cost no repaint. The 4 must match
    // the count of barHeights, which paintEvent() uses.
    const bool redraw = resized || isOn != m_isOn || LevelBars::lit(level.value_or(0), 4) !=
                                                         LevelBars::lit(m_level.value_or(0), 4);
    m_name = name;
    m_isOn = isOn;
    m_level = level;
    if (resized)
        updateGeometry();
    if (redraw)
        update();
}

QString MicrophoneChip::shownName() const
{
    return fontMetrics().elidedText(m_name, Qt::ElideRight, nameWidth);
}

QSize MicrophoneChip::sizeHint() const
{
    // A name 60 wide gives 9 + 14 + 6 + 60 + 11 = 100 without a level.
    int width = leading + symbolSide + spacing + fontMetrics().horizontalAdvance(shownName()) + trailing;
    if (m_level)
        width += spacing + int(std::ceil(LevelBars::rowSize(barHeights).width()));
    return QSize(width, chipHeight);
}

void MicrophoneChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingStyle::primary(m_isOn ? 0.08 : 0.04));
    const QRectF whole = rect();
    painter.drawRoundedRect(whole, whole.height() / 2, whole.height() / 2);

    const QColor ink = m_isOn ? RecordingStyle::primary() : RecordingStyle::secondary();
    const QString symbol = m_isOn ? QStringLiteral("mic") : QStringLiteral("mic.slash");
    const QImage image = SymbolIcon::image(symbol, symbolSide, ink, devicePixelRatioF(), SymbolIcon::Weight::medium);
    qreal x = leading;
    painter.drawImage(QRectF(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide), image);
    x += symbolSide + spacing;
    const QString text = shownName();
    const int textWidth = fontMetrics().horizontalAdvance(text);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += textWidth + spacing;
    if (m_level) {
        const QSizeF row = LevelBars::rowSize(barHeights);
        // The y is the lower edge of a centred row: 10 high in a chip of 28, it is 19.
        LevelBars::paint(painter, QPointF(x, (height() + row.height()) / 2), barHeights,
                         LevelBars::lit(*m_level, int(barHeights.size())));
    }
}

} // namespace tarnwick
