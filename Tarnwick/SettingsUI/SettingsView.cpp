/*
 * Joins the settings shell to the application's catalog and puts a line for save errors above it.
 * The shell gets the section infos at construction, and two callbacks: one reads the search
 * entries from the catalog, the other, detail(), makes the page for a section key. Changes in the
 * catalog's sources lead to a queued refresh of the shell, while write errors of the defaults go
 * to showSaveError().
 */
#include "Tarnwick/SettingsUI/SettingsView.h"

#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsShell.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/SettingsUI/SettingsPaneView.h"
#include "Tarnwick/SettingsUI/SettingsText.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace tarnwick {

SettingsView::SettingsView(SettingsCatalog catalog, kestrin::SettingsNavigation* navigation, AboutPane::Perform perform,
                           AboutPane::CanPerform canPerform, kestrin::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent)
    , m_catalog(std::move(catalog))
    , m_perform(std::move(perform))
    , m_canPerform(std::move(canPerform))
    , m_defaults(defaults)
    , m_saveError(new QLabel)
{
    // The members that both callbacks read are initialised before this point, so the shell may
    // call them at any time from here on.
    m_shell = new kestrin::SettingsShell(
        navigation, SettingsSections::blockInfos(), std::nullopt, [this] { return m_catalog.searchItems(); },
        [this](const QString& key) { return detail(key); });
    m_saveError->setWordWrap(true);
    m_saveError->setContentsMargins(14, 8, 14, 8);
    m_saveError->setAutoFillBackground(true);
    QPalette red = m_saveError->palette();
    red.setColor(QPalette::Window, kestrin::SettingsStyle::destructive());
    red.setColor(QPalette::WindowText, Qt::white);
    m_saveError->setPalette(red);
    m_saveError->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_saveError);
    layout->addWidget(m_shell, 1);
    // The window's toolbar carries the shell's Back and Forward.
    addActions(m_shell->actions());

    // A search shows rows that exist only under some condition: asked again after changes.
    m_catalog.follow(m_shell, [shell = m_shell] {
        // Queued so that the refresh runs after the handler that made the change has returned;
        // with the shell as context, a pending call is dropped when the shell is destroyed.
        QMetaObject::invokeMethod(shell, &kestrin::SettingsShell::refresh, Qt::QueuedConnection);
    });
    if (m_defaults) {
        connect(m_defaults, &kestrin::UserDefaults::writeErrorChanged, this, &SettingsView::showSaveError);
        // The signal tells only of later changes, so an error that already stands is shown here.
        showSaveError(m_defaults->writeError());
    }
}

QWidget* SettingsView::page(SettingsSection section) const
{
    // Relies on detail() naming each page by its section key; null while the section's page has
    // not been made.
    return m_shell->findChild<QWidget*>(rawValue(section), Qt::FindChildrenRecursively);
}

QWidget* SettingsView::detail(const QString& key)
{
    const std::optional<SettingsSection> section = fromRawValue<SettingsSection>(key);
    // An unknown key gets a blank page, so the shell receives a widget in every case.
    if (!section)
        return new QWidget;
    QWidget* page = nullptr;
    // About has no groups in the catalog, so it gets a pane of its own. The switch for update
    // checks is added only when the catalog holds one.
    if (*section == SettingsSection::about) {
        auto* about = new AboutPane(m_perform, m_canPerform, AppFolders::current().historyRoot());
        if (const auto& checks = m_catalog.automaticUpdateChecks())
            about->addAutomaticChecks(checks->title, checks->hint, checks->isOn, checks->whyOff);
        page = about;
    } else {
        page = new SettingsPaneView(m_catalog, *section);
    }
    page->setObjectName(key);
    return page;
}

void SettingsView::showSaveError(const QString& error)
{
    // An empty text means that saving works again. This is called only from code that runs with
    // `m_defaults` set, so the path below can be read from it.
    if (error.isEmpty()) {
        m_saveError->hide();
        return;
    }
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside
    // the path stays as it is.
    m_saveError->setText(settingsText("Settings cannot be saved to %1 (%2). Your changes stay in effect until Brackwen "
                                      "quits and are saved as soon as the file can be written.")
                             .arg(QDir::toNativeSeparators(m_defaults->filePath()), error));
    m_saveError->show();
}

} // namespace tarnwick
