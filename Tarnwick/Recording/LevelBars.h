#pragma once

#include <QList>
#include <QWidget>

namespace tarnwick {

// A row of thin bars that light up with a microphone level, on a square-root scale so that
// quiet sound still shows. Used by the set-up's microphone chip and the control bar's meter.
class LevelBars final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal barWidth = 2;
    static constexpr qreal spacing = 2;

    LevelBars(QList<qreal> heights, QWidget* parent = nullptr);

    // How many of `count` bars a level lights: the nearest whole number to count × √level,
    // halves up. Nothing below 0 or for a level that is not a number; every bar from 1 up.
    static int lit(float level, int count);
    // The row's size for these heights: no height without bars.
    static QSizeF rowSize(const QList<qreal>& heights);
    // Draws the row standing on the bottom-left corner.
    static void paint(QPainter& painter, QPointF bottomLeft, const QList<qreal>& heights, int lit);

    float level() const { return m_level; }
    int litCount() const { return lit(m_level, int(m_heights.size())); }
    void setLevel(float level);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<qreal> m_heights;
    float m_level = 0;
};

} // namespace tarnwick
