#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace kestrin {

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

    // Brings the application to the front, then raises and focuses the window when one was
    // given and it still exists. The window is not kept alive by the sequence.
    static QCoro::Task<> activate(QWidget* window = nullptr);
    // Back to the accessory policy when no window is tracked and no hold is taken.
    static void returnToMenuBarIfIdle();

    // Counts the window as open until it is untracked or destroyed.
    static void track(QWidget* window);
    static void untrack(QWidget* window);
    // Keeps the regular policy without a window of one's own; every hold is released once.
    static void hold();
    static void release();

    static bool hasOpenWindows();
    static bool isIdle();
    static int holdCount();
    static ActivationPolicy activationPolicy();
};

} // namespace kestrin
