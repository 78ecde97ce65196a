#pragma once

#include "KestrinKit/KestrinChangelog/Changelog.h"
#include "KestrinKit/KestrinChangelog/WhatsNewTracker.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrin {

// Decides which release notes to show and shows them: once after an update, the releases
// since the version last seen up to the running one; on request, the whole history. At
// most one What's New window is on screen. Main thread.
class WhatsNew {
public:
    // Puts a freshly made window on screen; the application hands in its own presenter.
    using Present = std::function<void(QWidget* window)>;

    // `currentVersion` is the running version ("0" when unknown); `bundleName` the
    // application's name for the heading (none: the plain title).
    WhatsNew(QString currentVersion, QString bundleName);
    ~WhatsNew();

    static QString menuTitle();

    void setPresent(Present present) { m_present = std::move(present); }
    const QString& currentVersion() const { return m_currentVersion; }
    // The window shown last, closed or not; none before the first.
    QDialog* window() const { return m_window.get(); }

    // A fresh installation remembers its own version, so that it shows nothing.
    void rememberIfFresh(const WhatsNewTracker& tracker) const;
    // Shows what is new since the stored version (if anything), then stores the running
    // version: a downgrade stores the lower one.
    void showIfUpdated(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker);
    bool hasUpdate(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker) const;
    // Every released release under "Change History"; nothing is stored.
    void showHistory(const std::optional<Changelog>& changelog);
    // Closes the window on screen, if any, and opens one for the releases under the title.
    void show(const QList<ChangelogRelease>& releases, const QString& title);

private:
    QString m_currentVersion;
    QString m_bundleName;
    Present m_present;
    std::unique_ptr<QDialog> m_window;
};

} // namespace kestrin
