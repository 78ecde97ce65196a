#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace kestrin {

SegmentedPicker::SegmentedPicker(ChoiceModel model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_group(new QButtonGroup(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_group->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < m_model.titles.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(m_model.titles[i]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        m_model.choose(index);
        // The binding may have refused the choice: show what it holds.
        refresh();
    });
    if (m_model.follow)
        m_model.follow(this, [this] { refresh(); });
    refresh();
}

QList<QAbstractButton*> SegmentedPicker::buttons() const
{
    return m_group->buttons();
}

void SegmentedPicker::refresh()
{
    const int selected = m_model.selectedIndex();
    // An exclusive group cannot show none pressed.
    m_group->setExclusive(selected >= 0);
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(m_group->id(button) == selected);
    m_group->setExclusive(true);
}

} // namespace kestrin
