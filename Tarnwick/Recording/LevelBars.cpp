/*
 * Shows a level as a row of bars, the first ones lit. Size and drawing are static and take the
 * heights as arguments, so the row can also be painted inside another widget; the widget itself
 * adds a stored level and repaints.
 */
#include "Tarnwick/Recording/LevelBars.h"

#include "Tarnwick/Recording/RecordingStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarnwick {

LevelBars::LevelBars(QList<qreal> heights, QWidget* parent) : QWidget(parent), m_heights(std::move(heights))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int LevelBars::lit(float level, int count)
{
    // Written as a negation so that a level that is not a number also lights nothing.
    if (!(level > 0) || count <= 0)
        return 0;
    // In single precision, as the levels come: 0.01 then lights the first of five bars.
    const float capped = std::min(level, 1.0f);
    // A level of 0.25 on five bars gives 0.5 × 5 = 2.5, which rounds to 3.
    return std::min(count, int(std::lround(std::sqrt(capped) * float(count))));
}

QSizeF LevelBars::rowSize(const QList<qreal>& heights)
{
    if (heights.isEmpty())
        return {};
    // Five bars take 5 × 2 plus four gaps of 2, so 18.
    const qreal width = heights.size() * barWidth + (heights.size() - 1) * spacing;
    return {width, *std::max_element(heights.begin(), heights.end())};
}

void LevelBars::paint(QPainter& painter, QPointF bottomLeft, const QList<qreal>& heights, int lit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal x = bottomLeft.x();
    for (int i = 0; i < heights.size(); ++i) {
        painter.setBrush(RecordingStyle::primary(i < lit ? 0.6 : 0.15));
        const QRectF bar(x, bottomLeft.y() - heights[i], barWidth, heights[i]);
        painter.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
        x += barWidth + spacing;
    }
    painter.restore();
}

void LevelBars::setLevel(float level)
{
    // Levels may come often, so only a new count repaints: with five bars 0.25 and 0.3 both light
    // 3.
    const int before = litCount();
    m_level = level;
    if (litCount() != before)
        update();
}

QSize LevelBars::sizeHint() const
{
    return rowSize(m_heights).toSize();
}

void LevelBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, height()), m_heights, litCount());
}

} // namespace tarnwick
