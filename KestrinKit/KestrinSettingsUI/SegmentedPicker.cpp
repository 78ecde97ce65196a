/*
 * Builds a button per title and mirrors the model's choice in their checked marks. A click goes to
 * the model first; refresh() then reads the selected index back, so the marks show what the model
 * holds.
 */
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kestrin {

SegmentedPicker::SegmentedPicker(ChoiceModel model, QWidget* parent) : QWidget(parent), m_model(std::move(model))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < m_model.titles.size(); ++i) {
        auto* segment = new QPushButton(m_model.titles[i]);
        segment->setCheckable(true);
        segment->setAutoExclusive(false);
        segment->setFont(SettingsStyle::font(12));
        segment->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Qt has already toggled the clicked button here, so clicking the chosen segment would
        // leave it unmarked without the refresh().
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            m_model.choose(i);
            refresh();
        });
        layout->addWidget(segment);
        m_segments.append(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_model.follow)
        m_model.follow(this, [this] { refresh(); });
    refresh();
}

void SegmentedPicker::refresh()
{
    // An index outside the titles leaves every segment unmarked.
    const int chosen = m_model.selectedIndex();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(i == chosen);
}

} // namespace kestrin
