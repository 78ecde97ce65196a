/*
 * Asks the user whether error reports may be sent, supplies the texts for that question and for
 * the settings, and passes the current choice to the reporter. There are two separate paths:
 * beginFollowing stores a source for the choice, which track reads and hands on, while
 * askOnceIfNeeded schedules the dialog and gives the answer to the caller's save function. The
 * dialog path does not switch the reporter itself, so the answer takes effect only through what
 * the caller does with it.
 */
#include "KestrinKit/KestrinDiagnostics/ReportsConsent.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinDiagnostics/ModalLoopWatch.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kestrin {

namespace {

// The context string is part of the lookup key: change it and existing translations are no longer
// found, leaving the English text.
QString localized(const char* text)
{
    return QCoreApplication::translate("KestrinKit_KestrinDiagnostics", text);
}

} // namespace

ReportsConsent::ReportsConsent(ErrorReporter& reporter, WindowHooks hooks, AppInfo app)
    : m_reporter(reporter)
    , m_hooks(std::move(hooks))
    , m_app(std::move(app))
{
}

QString ReportsConsent::settingsTitle()
{
    return localized("Send error reports");
}

QString ReportsConsent::onboardingTitle(const AppInfo& app)
{
    return localized("Help improve %1").arg(Log::appName(app));
}

QString ReportsConsent::explanation()
{
    return localized("If something breaks, the developer gets a technical report: computer model, versions, app state, "
                     "event log. Your texts, recordings and files are never sent.");
}

QString ReportsConsent::onboardingExplanation(const QString& settingsSection)
{
    return explanation() + QLatin1Char(' ') + localized("You can turn this off in Settings → %1.").arg(settingsSection);
}

// Only the first call stores its source; later ones return false and leave that source in place.
bool ReportsConsent::beginFollowing(std::function<bool()> current)
{
    if (m_following) {
        Log::warn(QStringLiteral("ReportsConsent.follow вызван второй раз — игнорирую"));
        return false;
    }
    m_following = true;
    m_current = std::move(current);
    return true;
}

// Needs a successful beginFollowing first, because calling an empty std::function throws.
void ReportsConsent::track()
{
    m_reporter.setEnabled(m_current());
}

bool ReportsConsent::askOnce(const AppInfo& app)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(onboardingTitle(app) + QLatin1Char('?'));
    box.setInformativeText(explanation() + QLatin1Char(' ') + localized("You can change this in Settings."));
    QPushButton* send = box.addButton(localized("Send Reports"), QMessageBox::AcceptRole);
    box.addButton(localized("Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(send);
    box.show();
    box.raise();
    box.activateWindow();
    // Declared before exec and alive until the return, so it spans the dialog's whole nested event
    // loop.
    const ModalLoopWatch::Scope modal;
    box.exec();
    // Closing the dialog without choosing counts as a no, as only the send button compares equal.
    return box.clickedButton() == send;
}

// True means the question was scheduled, not that it was answered; the answer reaches `save`
// later. The conditions are checked now and not again when the timer fires. With `this` as
// context, the timer does nothing if the object is gone by then.
bool ReportsConsent::askOnceIfNeeded(bool onboardingFinished, bool alreadyAsked, std::chrono::milliseconds after,
                                     std::function<void(bool)> save)
{
    if (alreadyAsked || !onboardingFinished || !m_reporter.isConfigured())
        return false;
    // The delay is kept as given, without the tolerance Qt allows longer timers.
    QTimer::singleShot(after, Qt::PreciseTimer, this, [this, save = std::move(save)] {
        if (m_hooks.activate)
            m_hooks.activate();
        const bool answer = askOnce(m_app);
        if (save)
            save(answer);
        // Runs after `save`, so the answer has been handed over before the application may step
        // back.
        if (m_hooks.returnToMenuBarIfIdle)
            m_hooks.returnToMenuBarIfIdle();
    });
    return true;
}

} // namespace kestrin
