/*
 * Decides when release notes are shown and builds the dialog for them. showIfUpdated() shows what
 * the tracker reports as pending and then marks the current version as seen, hasUpdate() asks the
 * same question without marking, and showHistory() shows the releases that have a version. Both
 * showing methods end in show(), which keeps one dialog at a time in m_window.
 */
#include "KestrinKit/KestrinChangelog/WhatsNew.h"

#include "KestrinKit/KestrinChangelog/ChangelogText.h"
#include "KestrinKit/KestrinChangelog/WhatsNewView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrin {

namespace {

void presentByDefault(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

WhatsNew::WhatsNew(QString currentVersion, QString bundleName)
    : m_currentVersion(currentVersion.isEmpty() ? QStringLiteral("0") : std::move(currentVersion)),
      m_bundleName(std::move(bundleName)), m_present(&presentByDefault)
{
}

WhatsNew::~WhatsNew() = default;

QString WhatsNew::menuTitle()
{
    return changelogText("What's New…");
}

void WhatsNew::rememberIfFresh(const WhatsNewTracker& tracker) const
{
    // Writes only if nothing is stored, so a version remembered earlier stays in place for
    // showIfUpdated().
    if (!tracker.lastSeenVersion())
        tracker.markSeen(m_currentVersion);
}

void WhatsNew::showIfUpdated(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker)
{
    if (changelog) {
        const QList<ChangelogRelease> pending = tracker.pending(*changelog, m_currentVersion);
        if (!pending.isEmpty())
            show(pending, changelogText("What's New"));
    }
    // Marked even when there was no changelog or nothing pending, but only after the pending list
    // has been taken.
    tracker.markSeen(m_currentVersion);
}

bool WhatsNew::hasUpdate(const std::optional<Changelog>& changelog, const WhatsNewTracker& tracker) const
{
    return changelog && !tracker.pending(*changelog, m_currentVersion).isEmpty();
}

void WhatsNew::showHistory(const std::optional<Changelog>& changelog)
{
    show(changelog ? changelog->released() : QList<ChangelogRelease>(), changelogText("Change History"));
}

void WhatsNew::show(const QList<ChangelogRelease>& releases, const QString& title)
{
    if (m_window)
        m_window->close();
    const QString heading = m_bundleName.isEmpty() ? title : changelogText("%1 in %2").arg(title, m_bundleName);
    auto window = std::make_unique<QDialog>();
    window->setWindowTitle(title);
    // Titled, closable and resizable, without a minimise button.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    window->setModal(false);
    QDialog* raw = window.get();
    // The layout makes the view a child of the dialog, so the raw pointer in the callback stays
    // valid as long as the view lives.
    auto* view = new WhatsNewView(heading, releases, [raw] { raw->close(); }, raw);
    auto* layout = new QVBoxLayout(raw);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    raw->setMinimumSize(view->minimumSize());
    raw->resize(460, 420);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A 460 by 420 window on a free area of 1000 by 800 at the origin lands at (270, 190).
        QRect frame(QPoint(), raw->size());
        frame.moveCenter(screen->availableGeometry().center());
        raw->move(frame.topLeft());
    }
    // Stored before m_present runs; without m_present the dialog is built but not shown.
    m_window = std::move(window);
    if (m_present)
        m_present(raw);
}

} // namespace kestrin
