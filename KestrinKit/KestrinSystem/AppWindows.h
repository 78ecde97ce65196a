#pragma once

#include <QCoro/QCoroTask>

#include <QList>

class QWidget;

namespace kestrin {

class Sleeper;

// Whether the application shows itself as a regular application or lives in the tray
// only. A Linux desktop has no such switch: it is bookkeeping, and windows show in the
// task bar while they are open.
enum class ActivationPolicy {
    regular,
    accessory,
};

// The application's open windows and the holds on the regular policy, and bringing the
// application to the front. Process-wide state, main thread only.
class AppWindows {
public:
    AppWindows() = delete;

    // When the application falls back to the tray because its last window closed or its
    // last hold was released, its remaining ordinary windows are minimised as well (the
    // nearest thing X11 has to hiding an application). Floating panels stay.
    static inline bool hidesAppWhenLastCloses = true;
    // The clock of the pauses while the application comes to the front; none: the monotonic
    // clock.
    static inline Sleeper* clock = nullptr;

    // Tracks the window, shows, raises and focuses it, then brings the application to the
    // front in the background.
    static void show(QWidget* window);
    // Brings the application to the front, then raises and focuses the window when one was
    // given and it still exists. The window is not kept alive by the sequence.
    static QCoro::Task<> activate(QWidget* window = nullptr);
    // Back to the accessory policy when no window is tracked and no hold is taken. Never
    // hides anything.
    static void returnToMenuBarIfIdle();

    // Counts the window as open until it closes (a close that its window accepts, not a
    // mere hide), is destroyed or is untracked.
    static void track(QWidget* window);
    // Forgets the window at once, exactly as if it had closed.
    static void untrack(QWidget* window);
    // Keeps the regular policy without a window of one's own; every hold is released once.
    static void hold();
    static void release();

    // The tracked windows on screen that a user switches between (not the floating panels),
    // in the order they were first tracked.
    static QList<QWidget*> openWindows();
    // Raises every one of them, the active one last so that it keeps the keyboard. Minimised
    // windows stay minimised.
    static void bringAllToFront();
    // Restores the window when minimised, then raises and focuses it as `activate` does.
    static void bringToFront(QWidget* window);
    // Asks the window manager, as a pager would, to make the shown window active at once: it
    // gets the keyboard even while this thread is busy.
    static void activateNow(QWidget* window);

    static bool hasOpenWindows();
    static bool isIdle();
    static int holdCount();
    static ActivationPolicy activationPolicy();
};

} // namespace kestrin
