#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"

namespace kestrin {

class SwitchControl;

// A row whose control is an on/off switch bound to one truth value; never a warning.
class ToggleRow : public SettingRow {
    Q_OBJECT

public:
    ToggleRow(const QString& title, std::optional<QString> subtitle, Binding<bool> isOn, QWidget* parent = nullptr);

    SwitchControl* switchControl() const;
};

} // namespace kestrin
