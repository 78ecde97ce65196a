#include "KestrinKit/KestrinSystem/AppWindows.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/WindowsOverPanels.h"
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace kestrin {

namespace {

void closed(const QWidget* identity);

// Follows one tracked window until it closes or goes. Qt has no "will close" signal: a
// close event is followed by a hide when the window accepts it; a close of a window that
// was not on screen is settled once the event has been handled.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, std::uint64_t order) : m_window(window), m_identity(window), m_order(order)
    {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [identity = m_identity] { closed(identity); });
    }

    QWidget* window() const { return m_window; }
    std::uint64_t order() const { return m_order; }

    void stopWatching()
    {
        m_watching = false;
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Close) {
            m_closing = true;
            QTimer::singleShot(0, this, [this] { settleClose(); });
        } else if (event->type() == QEvent::Hide && m_closing) {
            closed(m_identity);
        }
        return false;
    }

private:
    void settleClose()
    {
        m_closing = false;
        // Once let go, its window may be gone and another tracked at the same address.
        if (m_watching && (!m_window || !m_window->isVisible()))
            closed(m_identity);
    }

    QPointer<QWidget> m_window;
    const QWidget* m_identity;
    const std::uint64_t m_order;
    bool m_closing = false;
    bool m_watching = true;
};

struct Presence {
    // The tracked windows by identity, each with the watcher that sees it close.
    std::map<const QWidget*, std::unique_ptr<CloseWatcher>> observers;
    std::uint64_t tracked = 0;
    int holdCount = 0;
    ActivationPolicy policy = ActivationPolicy::accessory;
};

Presence& presence()
{
    static Presence state;
    return state;
}

bool isApplicationActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool isOrdinaryWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

// The window that stands for the application when it asks to come forward: the given
// one, else the first ordinary window on screen.
QWidget* frontCandidate(QWidget* window)
{
    if (window && window->isVisible())
        return window;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.begin(), windows.end(), isOrdinaryWindow);
    return found == windows.end() ? nullptr : *found;
}

// The window manager honours an activation that a pager asks for even when it would
// refuse the application's own request (focus-stealing prevention).
void activateAsPager(QWidget* window)
{
    if (!window->windowHandle())
        return;
    constexpr uint32_t sourcePager = 2;
    X11Session::sendToRoot(xcb_window_t(window->winId()), "_NET_ACTIVE_WINDOW",
                           {sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

void raiseAndFocus(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

void hideApplication()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (isOrdinaryWindow(window) && !window->isMinimized())
            window->showMinimized();
    }
}

void fallBackToMenuBar()
{
    presence().policy = ActivationPolicy::accessory;
    if (AppWindows::hidesAppWhenLastCloses)
        hideApplication();
}

void closed(const QWidget* identity)
{
    auto& observers = presence().observers;
    const auto found = observers.find(identity);
    if (found == observers.end())
        return;
    // The watcher may be the caller (its event filter): let it go once it has returned.
    std::unique_ptr<CloseWatcher> watcher = std::move(found->second);
    observers.erase(found);
    watcher->stopWatching();
    watcher.release()->deleteLater();
    if (observers.empty() && presence().holdCount == 0)
        fallBackToMenuBar();
}

} // namespace

void AppWindows::show(QWidget* window)
{
    if (!window)
        return;
    track(window);
    presence().policy = ActivationPolicy::regular;
    window->show();
    // Shown anew or brought back: above the panels on screen, as a window just opened.
    WindowsOverPanels::bringForward(window);
    raiseAndFocus(window);
    // Runs on by itself: a task that is let go finishes its sequence all the same.
    [[maybe_unused]] const auto activation = activate(window);
}

QCoro::Task<> AppWindows::activate(QWidget* window)
{
    QPointer<QWidget> held(window);
    Sleeper& sleeper = clock ? *clock : Sleeper::monotonic();
    if (presence().policy != ActivationPolicy::regular) {
        presence().policy = ActivationPolicy::regular;
        co_await sleeper.sleep(100ms);
    }
    if (QWidget* front = frontCandidate(held))
        raiseAndFocus(front);
    co_await sleeper.sleep(150ms);
    if (!isApplicationActive()) {
        if (QWidget* front = frontCandidate(held))
            activateAsPager(front);
        co_await sleeper.sleep(100ms);
    }
    if (held)
        raiseAndFocus(held);
}

void AppWindows::returnToMenuBarIfIdle()
{
    if (isIdle())
        presence().policy = ActivationPolicy::accessory;
}

void AppWindows::track(QWidget* window)
{
    if (!window || presence().observers.contains(window))
        return;
    presence().observers.emplace(window, std::make_unique<CloseWatcher>(window, ++presence().tracked));
}

void AppWindows::untrack(QWidget* window)
{
    closed(window);
}

void AppWindows::hold()
{
    ++presence().holdCount;
    presence().policy = ActivationPolicy::regular;
}

void AppWindows::release()
{
    if (presence().holdCount < 1)
        return;
    --presence().holdCount;
    if (presence().holdCount == 0 && presence().observers.empty())
        fallBackToMenuBar();
}

QList<QWidget*> AppWindows::openWindows()
{
    std::vector<const CloseWatcher*> watchers;
    for (const auto& [identity, watcher] : presence().observers) {
        if (watcher->window() && isOrdinaryWindow(watcher->window()))
            watchers.push_back(watcher.get());
    }
    std::sort(watchers.begin(), watchers.end(),
              [](const CloseWatcher* a, const CloseWatcher* b) { return a->order() < b->order(); });
    QList<QWidget*> windows;
    for (const CloseWatcher* watcher : watchers)
        windows.append(watcher->window());
    return windows;
}

void AppWindows::bringAllToFront()
{
    QWidget* active = QApplication::activeWindow();
    const QList<QWidget*> windows = openWindows();
    for (QWidget* window : windows) {
        if (window != active && !window->isMinimized())
            window->raise();
    }
    if (active && windows.contains(active))
        raiseAndFocus(active);
}

void AppWindows::bringToFront(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (window->isMinimized()) {
        window->showNormal();
        // Restored and focused by the window manager in one step, however long the map takes.
        activateAsPager(window);
    }
    WindowsOverPanels::bringForward(window);
    // Runs on by itself, as in show().
    [[maybe_unused]] const auto activation = activate(window);
}

void AppWindows::activateNow(QWidget* window)
{
    if (window && window->isVisible())
        activateAsPager(window);
}

bool AppWindows::hasOpenWindows()
{
    return !presence().observers.empty();
}

bool AppWindows::isIdle()
{
    return !hasOpenWindows() && presence().holdCount == 0;
}

int AppWindows::holdCount()
{
    return presence().holdCount;
}

ActivationPolicy AppWindows::activationPolicy()
{
    return presence().policy;
}

} // namespace kestrin
