#pragma once

#include "Tarnwick/SettingsUI/AboutPane.h"
#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include <QWidget>

class QLabel;

namespace kestrin {
class SettingsNavigation;
class SettingsShell;
class UserDefaults;
}

namespace tarnwick {

// The root of the settings window: the kit's settings shell fed with the application's
// sections, panes and search entries, and above it a red line while the settings file
// cannot be written (the changes then live in memory until it can).
class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsCatalog catalog, kestrin::SettingsNavigation* navigation, AboutPane::Perform perform,
                 AboutPane::CanPerform canPerform, kestrin::UserDefaults* defaults, QWidget* parent = nullptr);

    kestrin::SettingsShell* shell() const { return m_shell; }
    // The section's page as the shell shows it (made on first need).
    QWidget* page(SettingsSection section) const;
    QLabel* saveError() const { return m_saveError; }

private:
    QWidget* detail(const QString& key);
    void showSaveError(const QString& error);

    SettingsCatalog m_catalog;
    AboutPane::Perform m_perform;
    AboutPane::CanPerform m_canPerform;
    kestrin::UserDefaults* m_defaults;
    QLabel* m_saveError;
    kestrin::SettingsShell* m_shell;
};

} // namespace tarnwick
