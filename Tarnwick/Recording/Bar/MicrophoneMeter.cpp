/*
 * Shows the microphone as a symbol beside level bars. Each call of show() moves the bars, while
 * the symbol and the tooltip are rebuilt only when silence begins or ends.
 */
#include "Tarnwick/Recording/Bar/MicrophoneMeter.h"

#include "Tarnwick/Recording/LevelBars.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/RecordingTexts.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace tarnwick {

namespace {

constexpr int symbolSide = 13;

} // namespace

MicrophoneMeter::MicrophoneMeter(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_bars(new LevelBars(barHeights, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_bars, 0, Qt::AlignVCenter);
    setAccessibleName(RecordingTexts::text("Microphone"));
    // Needed here because show() skips the symbol while silent stays at its initial false.
    showSymbol();
}

// Hides QWidget::show(), so callers make the meter visible with setVisible().
void MicrophoneMeter::show(float level, bool silent)
{
    m_bars->setLevel(level);
    // Levels may come often; drawing the symbol anew is only worth it on a change.
    if (silent == m_silent)
        return;
    m_silent = silent;
    showSymbol();
}

void MicrophoneMeter::showSymbol()
{
    const QString symbol = m_silent ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill");
    const QColor ink = m_silent ? RecordingStyle::warning : RecordingStyle::secondary();
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(SymbolIcon::image(symbol, symbolSide, ink, ratio));
    // Without the ratio a dense screen would draw the pixmap too large.
    pixmap.setDevicePixelRatio(ratio);
    m_symbol->setPixmap(pixmap);
    setToolTip(m_silent ? RecordingTexts::text("The microphone sends silence — muted?")
                        : RecordingTexts::text("Microphone"));
}

} // namespace tarnwick
