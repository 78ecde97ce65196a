/*
 * Lays out one label per column in a horizontal row, in the order given; a set width fixes the
 * label, and a missing one makes it stretch.
 */
#include "KestrinKit/KestrinSettingsUI/TableHeader.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrin {

TableHeader::TableHeader(const QList<Column>& columns, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 7, 14, 7);
    layout->setSpacing(12);
    for (const Column& column : columns) {
        auto* label = new QLabel(column.title);
        label->setFont(SettingsStyle::font(11));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        SettingsStyle::setTextColor(label, SettingsStyle::secondary(label->palette()));
        if (column.width) {
            label->setFixedWidth(*column.width);
            layout->addWidget(label, 0);
        } else {
            label->setMinimumWidth(0);
            // Ignored takes the title's own length out of the calculation, so flexible columns get
            // equal shares and a long title cannot push the others aside.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            layout->addWidget(label, 1);
        }
        m_labels.append(label);
    }
}

} // namespace kestrin
