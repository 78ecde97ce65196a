#pragma once

#include "KestrinKit/AppInfo.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace kestrin {

class ErrorReporter;

// The user's consent to error reports: the texts that ask for it, the binding that keeps
// the reporter on exactly while the user's setting says so, and the one question put,
// shortly after launch, to a user who finished the tour without being asked. Main thread.
class ReportsConsent : public QObject {
    Q_OBJECT
public:
    // What the application's window handling adds around the question: bring the
    // application forward before it, and let it go back to the tray when no window of
    // its own is open after it. Either may be empty.
    struct WindowHooks {
        std::function<void()> activate;
        std::function<void()> returnToMenuBarIfIdle;
    };

    explicit ReportsConsent(ErrorReporter& reporter, WindowHooks hooks = {}, AppInfo app = AppInfo::main());

    static QString settingsTitle();
    static QString onboardingTitle(const AppInfo& app = AppInfo::main());
    static QString explanation();
    static QString onboardingExplanation(const QString& settingsSection);

    // Binds the reporter's switch to `current` for the rest of the process: at once, and
    // again on the main thread after every `changed` of `sender` (which may come from any
    // thread). A second call is refused with a warning.
    template <typename Sender, typename Signal>
    void follow(const Sender* sender, Signal changed, std::function<bool()> current)
    {
        if (!beginFollowing(std::move(current)))
            return;
        connect(sender, changed, this, [this] { QMetaObject::invokeMethod(this, &ReportsConsent::track, Qt::QueuedConnection); },
                Qt::DirectConnection);
        track();
    }
    bool isFollowing() const { return m_following; }

    // Shows the consent alert; true when the user chose "Send Reports".
    static bool askOnce(const AppInfo& app = AppInfo::main());
    // Schedules the question `after` from now when it is due, and answers whether it did.
    // `save` gets the answer.
    bool askOnceIfNeeded(bool onboardingFinished, bool alreadyAsked, std::chrono::milliseconds after,
                         std::function<void(bool)> save);

private:
    bool beginFollowing(std::function<bool()> current);
    void track();

    ErrorReporter& m_reporter;
    const WindowHooks m_hooks;
    const AppInfo m_app;
    bool m_following = false;
    std::function<bool()> m_current;
};

} // namespace kestrin
