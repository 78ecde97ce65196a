/*
 * Builds one tile per option title and keeps the marks in step with the model. Clicks and outside
 * changes both end in refresh(), which asks the model for the selection instead of assuming the
 * clicked tile won.
 */
#include "KestrinKit/KestrinSettingsUI/ChoiceTiles.h"

#include "KestrinKit/KestrinSettingsUI/ChoiceTile.h"

#include <QHBoxLayout>

namespace kestrin {

ChoiceTiles::ChoiceTiles(ChoiceModel model, Preview preview, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    for (int i = 0; i < m_model.titles.size(); ++i) {
        auto* tile = new ChoiceTile(m_model.titles[i], preview ? preview(i) : nullptr);
        connect(tile, &QAbstractButton::clicked, this, [this, i] {
            m_model.choose(i);
            // Needed even with follow, since a binding without observe reports no change.
            refresh();
        });
        layout->addWidget(tile, 1, Qt::AlignTop);
        m_tiles.append(tile);
    }
    if (m_model.follow)
        m_model.follow(this, [this] { refresh(); });
    refresh();
}

void ChoiceTiles::refresh()
{
    // At -1 no tile matches and all are unmarked.
    const int selected = m_model.selectedIndex();
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(i == selected);
}

} // namespace kestrin
