#pragma once

#include "KestrinKit/KestrinSystem/PermissionStatus.h"
#include "KestrinKit/KestrinSystem/SystemPermission.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrin {

class SystemPermissions;

// The permission statuses a screen shows, kept current: read once at construction, again
// whenever the application becomes active, and once a second after a request until the
// permission is granted. statusChanged fires once per entry whose status changed, never for
// an unchanged one. Main thread; needs a QGuiApplication for the activation refresh.
class PermissionsMonitor : public QObject {
    Q_OBJECT
public:
    // Where the statuses come from and how a permission is asked for. The task returned by
    // requestOrOpenSettings must not depend on this object, which may go before it ends.
    struct Source {
        std::function<PermissionStatus(SystemPermission)> status;
        std::function<QCoro::Task<>(SystemPermission)> requestOrOpenSettings;
    };

    static constexpr int maxPolls = 180;
    static constexpr std::chrono::milliseconds defaultPollInterval{1000};

    // The live desktop; `system` is copied and its user defaults must outlive every request.
    PermissionsMonitor(QList<SystemPermission> permissions, const SystemPermissions& system,
                       QObject* parent = nullptr);
    PermissionsMonitor(QList<SystemPermission> permissions, Source source,
                       std::chrono::milliseconds pollInterval = defaultPollInterval, QObject* parent = nullptr);

    const QList<SystemPermission>& permissions() const { return m_permissions; }
    // The last status read of each watched permission.
    const QMap<SystemPermission, PermissionStatus>& statuses() const { return m_statuses; }

    void refresh();
    // The stored status; for a permission that is not watched, a fresh read (not stored).
    PermissionStatus status(SystemPermission permission) const;
    bool isGranted(SystemPermission permission) const;
    // The watched permissions, in order, that are not granted.
    QList<SystemPermission> missing() const;
    bool allGranted() const;

    // Asks (or sends to the settings) in the background, then refreshes, and watches the
    // permission when it is still not granted.
    void requestOrOpenSettings(SystemPermission permission);
    // Replaces any running poll with one that refreshes every interval, at most maxPolls
    // times, until `target` (or, without one, every watched permission) is granted.
    void watch(std::optional<SystemPermission> target);

Q_SIGNALS:
    void statusChanged(kestrin::SystemPermission permission, kestrin::PermissionStatus status);

private:
    static QCoro::Task<> requestThenWatch(QPointer<PermissionsMonitor> self, QCoro::Task<> request,
                                          SystemPermission permission);
    static QCoro::Task<> poll(QPointer<PermissionsMonitor> self, quint64 generation,
                              std::optional<SystemPermission> target, std::chrono::milliseconds interval);
    bool reached(std::optional<SystemPermission> target) const;

    QList<SystemPermission> m_permissions;
    Source m_source;
    std::chrono::milliseconds m_pollInterval;
    QMap<SystemPermission, PermissionStatus> m_statuses;
    // Bumped by every watch(): an older poll sees it changed and stops.
    quint64 m_pollGeneration = 0;
};

} // namespace kestrin
