/*
 * Stacks a header, the divided rows and a footer, and paints the card's fill behind the rows. Rows
 * added later go into the DividedRows, whose geometry paintEvent() reads at each repaint, so the
 * fill takes the size the layout gave them.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"

#include "KestrinKit/KestrinSettingsUI/DividedRows.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrin {

SettingsCard::SettingsCard(std::optional<QString> title, std::optional<QString> footer, QWidget* accessory,
                           QWidget* parent)
    : QWidget(parent)
    , m_rows(new DividedRows)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // An accessory alone still gets a header; the stretch before it keeps it at the trailing end.
    if (title || accessory) {
        m_header = new QWidget;
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(4, 0, 4, 0);
        if (title) {
            auto* label = new QLabel(*title);
            label->setFont(SettingsStyle::font(13, QFont::DemiBold));
            row->addWidget(label, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        if (accessory)
            row->addWidget(accessory, 0, Qt::AlignVCenter);
        layout->addWidget(m_header);
    }
    layout->addWidget(m_rows);
    if (footer) {
        m_footer = new QLabel(*footer);
        m_footer->setFont(SettingsStyle::font(11));
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(4, 0, 4, 0);
        SettingsStyle::setTextColor(m_footer, SettingsStyle::secondary(m_footer->palette()));
        layout->addWidget(m_footer);
    }
}

void SettingsCard::addRow(QWidget* row)
{
    m_rows->addRow(row);
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    // The rows widget is a direct child, so its geometry is already in the card's coordinates.
    // With a header 20 pixels high the fill starts at y 28, after the spacing of 8; header and
    // footer stay outside it.
    fill.addRoundedRect(QRectF(m_rows->geometry()), SettingsStyle::cardRadius, SettingsStyle::cardRadius);
    painter.fillPath(fill, SettingsStyle::cardFill(palette()));
}

} // namespace kestrin
