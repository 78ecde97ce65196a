/*
 * Lays out a centred row of tiles, one per option, and passes a clicked option's value to the
 * callback; the tiles' selected look is fixed at construction, so showing another choice takes a
 * new row.
 */
#include "Tarnwick/Editor/Styles/Popover/Segments.h"

#include "Tarnwick/Editor/Styles/Popover/SegmentTile.h"

#include <QHBoxLayout>

namespace tarnwick {

Segments::Segments(const QList<Option>& options, int selection, std::function<void(int)> pick, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (const auto& [value, title] : options) {
        auto* tile = new SegmentTile(title, value == selection, this);
        connect(tile, &QAbstractButton::clicked, this, [pick, value] { pick(value); });
        row->addWidget(tile);
        m_tiles.append(tile);
    }
    row->addStretch(1);
}

} // namespace tarnwick
