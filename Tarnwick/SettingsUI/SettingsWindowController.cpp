/*
 * Creates the settings window on the first show() and brings the same one forward afterwards. The
 * navigation is made with the controller, starts at the general section and outlasts each hiding
 * of the window, so a section can be chosen before any window exists. build() wires the view's
 * actions back to the handlers set on the controller.
 */
#include "Tarnwick/SettingsUI/SettingsWindowController.h"

#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsWindow.h"
#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/WindowKeys.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SettingsUI/SettingsView.h"

#include <QPointer>

namespace tarnwick {

SettingsWindowController::SettingsWindowController(SettingsCatalog catalog, kestrin::UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_catalog(std::move(catalog))
    , m_defaults(defaults)
    , m_navigation(std::make_unique<kestrin::SettingsNavigation>(rawValue(SettingsSection::general)))
{
}

// Defined here because the header only declares the navigation's type, which must be complete for
// its deletion. Members are destroyed in reverse order, so the window goes before the navigation
// its view uses.
SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show(std::optional<SettingsSection> section)
{
    // Done before build(), so a new window opens on the requested section.
    if (section)
        m_navigation->goTo(rawValue(*section));
    if (!m_window)
        build();
    kestrin::AppWindows::show(m_window.get());
    AppLog{LogCategory::settings}.info(QStringLiteral("Settings window shown: ") + m_navigation->current());
}

void SettingsWindowController::build()
{
    // The window holds the controller weakly: an action after it is gone is dropped.
    QPointer<SettingsWindowController> self(this);
    const auto perform = [self](const AppAction& action) {
        if (self && self->m_perform)
            self->m_perform(action);
    };
    const auto canPerform = [self](const AppAction& action) {
        // Without `m_perform` no action is available; with it but without `m_canPerform`, every
        // action is.
        return self && self->m_perform && (!self->m_canPerform || self->m_canPerform(action));
    };
    m_view = new SettingsView(m_catalog, m_navigation.get(), perform, canPerform, m_defaults);
    m_window = kestrin::SettingsWindow::make(m_view, settingsText("Settings"), QSize(880, 620), QSize(740, 460),
                                             QStringLiteral("Settings"), m_defaults);
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    kestrin::WindowKeys::closeOnEscape(*m_window);
}

} // namespace tarnwick
