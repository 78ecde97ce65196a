/*
 * Turns one group into a card holding one labelled row view per row, and indexes the views by row
 * id so that a page can update them in place.
 */
#include "Tarnwick/SettingsUI/SettingsGroupView.h"

#include "KestrinKit/KestrinSettingsUI/SettingRow.h"

namespace tarnwick {

SettingsGroupView::SettingsGroupView(const SettingsGroup& group, QWidget* parent)
    : kestrin::SettingsCard(group.title, group.footer, nullptr, parent)
{
    // SettingsPaneView::card finds a card by this name.
    setObjectName(group.id());
    for (const SettingsRow& row : group.rows) {
        auto* view = new kestrin::SettingRow(row.title, row.subtitle, std::nullopt, control(row));
        addRow(view);
        m_rows.insert(row.id, view);
        m_order.append(view);
    }
}

QWidget* SettingsGroupView::control(const SettingsRow& row)
{
    if (!row.content)
        return nullptr;
    QWidget* control = row.content();
    control->setAccessibleName(row.title);
    control->setAccessibleDescription(row.subtitle.value_or(QString()));
    return control;
}

} // namespace tarnwick
