/*
 * Stacks row widgets in a vertical layout and paints the lines between them on the card itself.
 * The layout is the only record of the rows and their order: rows() reads it back, and dividers()
 * derives the lines from the current row positions at each paint.
 */
#include "KestrinKit/KestrinSettingsUI/DividedRows.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrin {

DividedRows::DividedRows(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void DividedRows::addRow(QWidget* row)
{
    m_layout->addWidget(row);
    update();
}

void DividedRows::setRows(const QList<QWidget*>& rows)
{
    // Unchanged rows cost no new layout.
    if (this->rows() == rows) {
        // The same rows may have been hidden one by one since, so they are still shown.
        for (QWidget* row : rows)
            row->show();
        return;
    }
    for (QWidget* row : this->rows())
        if (!rows.contains(row))
            row->hide();
    // Deletes only the layout items; the widgets stay children of the card and can be added again.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (QWidget* row : rows) {
        m_layout->addWidget(row);
        row->show();
    }
    update();
}

QList<QWidget*> DividedRows::rows() const
{
    QList<QWidget*> found;
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget* widget = m_layout->itemAt(i)->widget())
            found.append(widget);
    return found;
}

QList<QLine> DividedRows::dividers() const
{
    QList<QLine> lines;
    bool first = true;
    for (QWidget* row : rows()) {
        // isHidden() tells a row's own state, so the result also holds while the card is not on
        // screen yet.
        if (row->isHidden())
            continue;
        // At a width of 300 the line runs from x 14 to 285, leaving 14 pixels free on the right.
        if (!first)
            lines.append(QLine(dividerInset, row->y(), width() - dividerInset - 1, row->y()));
        first = false;
    }
    return lines;
}

void DividedRows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(SettingsStyle::primary(palette(), 0.1), 1));
    for (const QLine& line : dividers())
        painter.drawLine(line);
}

bool DividedRows::event(QEvent* event)
{
    // A row shown or hidden moves the dividers.
    if (event->type() == QEvent::LayoutRequest)
        update();
    return QWidget::event(event);
}

} // namespace kestrin
