/*
 * Keeps a map of the last status read for each watched permission and signals the differences.
 * Readings come from a Source of two functions, and refresh() is the one place that writes the
 * map. It is run by the constructor, by the application becoming active, after a finished request
 * and by each poll round. The two coroutines are static and hold the object through a QPointer, so
 * the monitor may be destroyed while they wait. A generation number lets a newer watch() end the
 * older poll.
 */
#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"

#include "KestrinKit/KestrinSystem/Pause.h"
#include "KestrinKit/KestrinSystem/SystemPermissions.h"

#include <QGuiApplication>

#include <utility>

namespace kestrin {

namespace {

// Both functions capture a copy of the SystemPermissions value, so the caller's object may go. The
// second is mutable because requestOrOpenSettings() is not const and a captured copy is otherwise
// read-only.
PermissionsMonitor::Source liveSource(SystemPermissions system)
{
    return {
        [system](SystemPermission permission) { return system.status(permission); },
        [system](SystemPermission permission) mutable { return system.requestOrOpenSettings(permission); },
    };
}

} // namespace

PermissionsMonitor::PermissionsMonitor(QList<SystemPermission> permissions, const SystemPermissions& system,
                                       QObject* parent)
    : PermissionsMonitor(std::move(permissions), liveSource(system), defaultPollInterval, parent)
{
}

PermissionsMonitor::PermissionsMonitor(QList<SystemPermission> permissions, Source source,
                                       std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), m_permissions(std::move(permissions)), m_source(std::move(source)),
      m_pollInterval(pollInterval)
{
    // Fills the map before the constructor returns. Nobody can be connected yet, so these first
    // signals reach no receiver.
    refresh();
    // The user may have changed a permission in another program while we were in the
    // background. The connection ends with this object.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

void PermissionsMonitor::refresh()
{
    for (const SystemPermission permission : std::as_const(m_permissions)) {
        const PermissionStatus fresh = m_source.status(permission);
        const auto stored = m_statuses.constFind(permission);
        // A permission with no entry yet counts as changed. One listed twice normally signals
        // once, as the second pass finds the status just stored.
        if (stored != m_statuses.constEnd() && *stored == fresh)
            continue;
        // Stored before the signal, so a slot that calls status() or missing() already sees the
        // new value.
        m_statuses.insert(permission, fresh);
        Q_EMIT statusChanged(permission, fresh);
    }
}

PermissionStatus PermissionsMonitor::status(SystemPermission permission) const
{
    const auto stored = m_statuses.constFind(permission);
    return stored != m_statuses.constEnd() ? *stored : m_source.status(permission);
}

bool PermissionsMonitor::isGranted(SystemPermission permission) const
{
    return status(permission) == PermissionStatus::granted;
}

QList<SystemPermission> PermissionsMonitor::missing() const
{
    QList<SystemPermission> result;
    for (const SystemPermission permission : m_permissions) {
        if (!isGranted(permission))
            result.append(permission);
    }
    return result;
}

bool PermissionsMonitor::allGranted() const
{
    return missing().isEmpty();
}

void PermissionsMonitor::requestOrOpenSettings(SystemPermission permission)
{
    // Runs on by itself; the task object may go.
    requestThenWatch(this, m_source.requestOrOpenSettings(permission), permission);
}

void PermissionsMonitor::watch(std::optional<SystemPermission> target)
{
    // The increment comes first, so the new poll carries the current number and one started
    // earlier with a lower number stops at its next wake-up.
    poll(this, ++m_pollGeneration, target, m_pollInterval);
}

QCoro::Task<> PermissionsMonitor::requestThenWatch(QPointer<PermissionsMonitor> self, QCoro::Task<> request,
                                                   SystemPermission permission)
{
    co_await request;
    // The object may have been destroyed during the request; the QPointer is then null and nothing
    // more is touched.
    if (!self)
        co_return;
    self->refresh();
    // When the permission is granted no watch starts, so a poll already running for something else
    // goes on.
    if (!self->isGranted(permission))
        self->watch(permission);
}

QCoro::Task<> PermissionsMonitor::poll(QPointer<PermissionsMonitor> self, quint64 generation,
                                       std::optional<SystemPermission> target, std::chrono::milliseconds interval)
{
    // With the default interval of 1000 ms, 180 rounds come to about three minutes.
    for (int round = 0; round < maxPolls; ++round) {
        QCoro::Task<> wait = pause(interval);
        co_await wait;
        // The null test must come first, as the generation is read through the object.
        if (!self || self->m_pollGeneration != generation)
            co_return;
        self->refresh();
        if (self->reached(target))
            co_return;
    }
}

bool PermissionsMonitor::reached(std::optional<SystemPermission> target) const
{
    // A target outside the watched list works too: status() then reads the source afresh each
    // round.
    return target ? isGranted(*target) : allGranted();
}

} // namespace kestrin
