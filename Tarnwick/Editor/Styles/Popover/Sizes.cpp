/*
 * Lays out a centred row with a tile for each entry of sizeLevels::all, in that order, and passes
 * a clicked tile's level to the callback; the selected look is fixed when the row is built.
 */
#include "Tarnwick/Editor/Styles/Popover/Sizes.h"

#include "Tarnwick/Editor/Styles/Popover/SizeTile.h"

#include <QHBoxLayout>

namespace tarnwick {

Sizes::Sizes(SizeLevel size, bool isText, std::function<void(SizeLevel)> pick, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    for (const SizeLevel level : sizeLevels::all) {
        auto* tile = new SizeTile(level, isText, level == size, this);
        connect(tile, &QAbstractButton::clicked, this, [pick, level] { pick(level); });
        row->addWidget(tile);
        m_tiles.append(tile);
    }
    row->addStretch(1);
}

} // namespace tarnwick
