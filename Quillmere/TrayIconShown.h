#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QSystemTrayIcon;

namespace quillmere {

// Runs an action once the tray icon is on screen. Qt docks the icon's window in an X11 tray
// and maps it only when the tray has embedded it, which takes a turn of the tray and one of
// this process: work that would compete with that (a window of its own) waits here. Where
// no such window is to come (no tray, the icon hidden, a StatusNotifier tray, which Qt
// prefers) it runs on the event loop's next turn, and at the latest after `limit`. Main
// thread.
class TrayIconShown final : public QObject {
    Q_OBJECT

public:
    // The action belongs to `context`, and is dropped with it.
    static void then(const QSystemTrayIcon& icon, std::chrono::milliseconds limit, QObject* context,
                     std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrayIconShown(std::chrono::milliseconds limit, QObject* context, std::function<void()> action);
    void run();

    std::function<void()> m_action;
    QTimer m_limit;
};

} // namespace quillmere
