/*
 * Builds a SettingRow around a bound SwitchControl and names the switch after the row's title,
 * since the switch itself carries no text for assistive tools.
 */
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"

#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"

namespace kestrin {

ToggleRow::ToggleRow(const QString& title, std::optional<QString> subtitle, Binding<bool> isOn, QWidget* parent)
    : SettingRow(title, std::move(subtitle), std::nullopt, new SwitchControl(std::move(isOn)), parent)
{
    switchControl()->setAccessibleName(title);
}

SwitchControl* ToggleRow::switchControl() const
{
    // The cast relies on the constructor having passed a SwitchControl as the row's control.
    return static_cast<SwitchControl*>(control());
}

} // namespace kestrin
