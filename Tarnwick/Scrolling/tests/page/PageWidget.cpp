/*
 * Paints a fixed-size column of rows whose look depends on the row index alone, so a partial
 * repaint draws a row just as a full one does.
 */
#include "PageWidget.h"

#include <QPaintEvent>
#include <QPainter>

PageWidget::PageWidget(int rows, QWidget* parent)
    : QWidget(parent), m_rows(rows)
{
    // m_rows must already be set here, because sizeHint() derives the height from it.
    setFixedSize(sizeHint());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferFullHinting);
    setFont(font);
}

void PageWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int first = std::max(0, event->rect().top() / rowHeight);
    // bottom() is inclusive, so an exposed strip from y 24 to 47 repaints row 1 alone.
    const int last = std::min(m_rows - 1, event->rect().bottom() / rowHeight);
    for (int row = first; row <= last; ++row) {
        const QRect r(0, row * rowHeight, width(), rowHeight);
        painter.fillRect(r, QColor::fromHsv((row * 37) % 360, 30 + (row * 13) % 90, 250));
        painter.setPen(Qt::black);
        painter.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Row %1").arg(row + 1, 4, 10, QChar(u'0')));
        painter.fillRect(90, r.top() + 8, 10 + (row * 29) % 200, 8, QColor::fromHsv((row * 71) % 360, 200, 140));
        // Green carries on where red wraps: row 300 gives red 44, green 40.
        painter.fillRect(width() - 40 + (row % 7) * 4, r.top() + 6, 6, 12, QColor(row % 256, (row / 256) * 40, 90));
        painter.fillRect(0, r.bottom(), width(), 1, QColor(190, 190, 190));
    }
}
