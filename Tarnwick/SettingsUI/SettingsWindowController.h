#pragma once

#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include <QMainWindow>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrin {
class SettingsNavigation;
class UserDefaults;
}

namespace tarnwick {

class AppAction;
class SettingsView;

// The one entry point of the settings window: builds it on the first show and keeps it (a
// closed window is only hidden, and comes back with its section, history and search). The
// window hands the actions of other features to `perform`, read when the action comes.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    using Perform = std::function<void(const AppAction&)>;
    using CanPerform = std::function<bool(const AppAction&)>;

    // `defaults` keeps the window's frame and tells of settings that cannot be written.
    SettingsWindowController(SettingsCatalog catalog, kestrin::UserDefaults* defaults, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    void setPerform(Perform perform) { m_perform = std::move(perform); }
    void setCanPerform(CanPerform canPerform) { m_canPerform = std::move(canPerform); }

    // Brings the window to the front; with a section, shows that section (a running search ends).
    void show(std::optional<SettingsSection> section = std::nullopt);

    kestrin::SettingsNavigation& navigation() const { return *m_navigation; }
    // None before the first show.
    QMainWindow* window() const { return m_window.get(); }
    SettingsView* view() const { return m_view; }

private:
    void build();

    SettingsCatalog m_catalog;
    kestrin::UserDefaults* m_defaults;
    std::unique_ptr<kestrin::SettingsNavigation> m_navigation;
    std::unique_ptr<QMainWindow> m_window;
    SettingsView* m_view = nullptr;
    Perform m_perform;
    CanPerform m_canPerform;
};

} // namespace tarnwick
