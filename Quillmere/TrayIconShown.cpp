#include "Quillmere/TrayIconShown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWindow>

#include <utility>

namespace quillmere {

namespace {

// The name Qt gives a tray icon's window, which its X11 platform plugin docks in the tray.
const QLatin1String trayIconWindowName("QSystemTrayIconSysWindow");

bool isTrayIconWindow(QObject* object)
{
    const auto* window = qobject_cast<QWindow*>(object);
    return window && window->objectName() == trayIconWindowName && window->isExposed();
}

// Where this watcher is on the session bus, Qt's icon is a StatusNotifier item, not a window.
bool statusNotifierTray()
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

bool iconWindowToCome(const QSystemTrayIcon& icon)
{
    if (!icon.isVisible() || !QSystemTrayIcon::isSystemTrayAvailable() || statusNotifierTray())
        return false;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (isTrayIconWindow(window))
            return false;
    }
    return true;
}

} // namespace

void TrayIconShown::then(const QSystemTrayIcon& icon, std::chrono::milliseconds limit, QObject* context,
                         std::function<void()> action)
{
    if (!iconWindowToCome(icon)) {
        QTimer::singleShot(0, context, std::move(action));
        return;
    }
    // Owned by the context; it deletes itself once the action ran.
    new TrayIconShown(limit, context, std::move(action));
}

// The icon's window is made in one of the event loop's first turns: every window's
// events are looked at until it shows.
TrayIconShown::TrayIconShown(std::chrono::milliseconds limit, QObject* context, std::function<void()> action)
    : QObject(context), m_action(std::move(action))
{
    QCoreApplication::instance()->installEventFilter(this);
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &TrayIconShown::run);
    m_limit.start(limit);
}

bool TrayIconShown::eventFilter(QObject* watched, QEvent* event)
{
    // After the icon's own paint, which this expose asks for.
    if (event->type() == QEvent::Expose && isTrayIconWindow(watched))
        QTimer::singleShot(0, this, &TrayIconShown::run);
    return false;
}

void TrayIconShown::run()
{
    if (!m_action)
        return;
    m_limit.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    std::exchange(m_action, nullptr)();
    deleteLater();
}

} // namespace quillmere
