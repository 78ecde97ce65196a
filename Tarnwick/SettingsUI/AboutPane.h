#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kestrin {
struct AppInfo;
class ToggleRow;
class PillButton;
class UninstallSection;
}

namespace tarnwick {

class AppAction;

// The About section: the application's icon, name and version, its history folder, the
// actions that belong to other features (What's New, Check for Updates, the tour again; each
// enabled only while the application can perform it) and the uninstall card.
class AboutPane : public QWidget {
    Q_OBJECT

public:
    using Perform = std::function<void(const AppAction&)>;
    using CanPerform = std::function<bool(const AppAction&)>;

    AboutPane(Perform perform, CanPerform canPerform, QString historyFolder, QWidget* parent = nullptr);

    // Short version, then the build in brackets; "?" for a part that is missing.
    static QString version(const kestrin::AppInfo& info);
    static QString appName(const kestrin::AppInfo& info);

    kestrin::PillButton* historyButton() const { return m_history; }
    kestrin::PillButton* whatsNewButton() const { return m_whatsNew; }
    kestrin::PillButton* updatesButton() const { return m_updates; }
    kestrin::PillButton* tourButton() const { return m_tour; }
    kestrin::UninstallSection* uninstall() const { return m_uninstall; }
    // The switch for automatic update checks, under the update button; only where the build
    // can check for updates at all. Elsewhere `whyOff` is shown under the greyed button.
    void addAutomaticChecks(const QString& title, const QString& hint, kestrin::Binding<bool> isOn,
                            std::function<QString()> whyOff = {});
    kestrin::ToggleRow* automaticChecksRow() const { return m_automaticChecks; }
    QLabel* updatesOffLine() const { return m_updatesOff; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    kestrin::PillButton* actionButton(const AppAction& action);
    void refresh();

    Perform m_perform;
    CanPerform m_canPerform;
    QString m_historyFolder;
    kestrin::PillButton* m_history;
    kestrin::PillButton* m_whatsNew;
    kestrin::PillButton* m_updates;
    kestrin::PillButton* m_tour;
    kestrin::UninstallSection* m_uninstall;
    QVBoxLayout* m_column = nullptr;
    kestrin::ToggleRow* m_automaticChecks = nullptr;
    QLabel* m_updatesOff = nullptr;
    std::function<QString()> m_whyUpdatesOff;
};

} // namespace tarnwick
