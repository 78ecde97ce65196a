#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingRow.h"

#include <functional>

namespace kestrin {

class PillButton;

// "Uninstall <app>": what removing the application takes, and the button that starts it.
class UninstallRow : public SettingRow {
    Q_OBJECT

public:
    UninstallRow(const QString& appName, std::function<void()> start, QWidget* parent = nullptr);

    PillButton* button() const;
};

} // namespace kestrin
