/*
 * Joins the live state from PermissionProbe with a flag in the user defaults that records whether
 * a permission was ever asked for. Status is not cached, so every check probes again.
 * requestOrOpenSettings() uses both: the state and the flag decide between doing nothing, asking,
 * and going to the settings. As no question can be shown, asking means setting the flag and
 * reading the state.
 */
#include "KestrinKit/KestrinSystem/SystemPermissions.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/Pause.h"
#include "KestrinKit/KestrinSystem/PermissionProbe.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"


#include <chrono>

using namespace std::chrono_literals;

namespace kestrin {

namespace {

// Their own question comes from the system when they are used; sending the user to the
// settings right after it was answered would only confuse.
bool asksByItself(SystemPermission permission)
{
    return permission == SystemPermission::microphone || permission == SystemPermission::speechRecognition;
}

QString logLine(SystemPermission permission, const QString& what)
{
    return QStringLiteral("Разрешение «") + rawValue(permission) + QStringLiteral("»: ") + what;
}

} // namespace

SystemPermissions::SystemPermissions(UserDefaults& defaults) : m_defaults(&defaults) { }

QString SystemPermissions::requestedKey(SystemPermission permission)
{
    return QStringLiteral("kestrinkit.permission.requested.") + rawValue(permission);
}

PermissionStatus SystemPermissions::status(SystemPermission permission) const
{
    return PermissionProbe::status(permission);
}

bool SystemPermissions::isGranted(SystemPermission permission) const
{
    return status(permission) == PermissionStatus::granted;
}

bool SystemPermissions::wasRequested(SystemPermission permission) const
{
    return m_defaults->value(requestedKey(permission)).toBool(false);
}

void SystemPermissions::markRequested(SystemPermission permission)
{
    m_defaults->setValue(requestedKey(permission), true);
}

bool SystemPermissions::requestWithoutWaiting(SystemPermission permission)
{
    markRequested(permission);
    return isGranted(permission);
}

QCoro::Task<bool> SystemPermissions::request(SystemPermission permission)
{
    // Set before the log line and the probe; requestWithoutWaiting() writes the same value again,
    // which changes nothing.
    markRequested(permission);
    Log::info(logLine(permission, QStringLiteral("запрос")));
    co_return requestWithoutWaiting(permission);
}

void SystemPermissions::openSettings(SystemPermission permission)
{
    // Reached from requestOrOpenSettings(), the flag is already set, so this request is skipped
    // and only the log line remains.
    if (!asksByItself(permission) && !wasRequested(permission) && !isGranted(permission))
        requestWithoutWaiting(permission);
    Log::info(logLine(permission, QStringLiteral("открываю Системные настройки")));
}

QCoro::Task<> SystemPermissions::requestOrOpenSettings(SystemPermission permission)
{
    // Passes a copy of this object, which the coroutine keeps in its own frame.
    return requestOrOpenSettings(*this, permission);
}

QCoro::Task<> SystemPermissions::requestOrOpenSettings(SystemPermissions self, SystemPermission permission)
{
    // Read once, so both tests below judge the same state.
    const PermissionStatus current = self.status(permission);
    if (current == PermissionStatus::granted)
        co_return;
    // For example, accessibility denied for the first time has no flag and goes on to request();
    // the next attempt ends here.
    if (current == PermissionStatus::denied && self.wasRequested(permission)) {
        self.openSettings(permission);
        co_return;
    }
    const bool granted = co_await self.request(permission);
    // A denied microphone stops here, without the wait and without the settings.
    if (granted || asksByItself(permission))
        co_return;
    co_await pause(1500ms);
    // Probed again, since the state may have changed during the 1.5 seconds.
    if (!self.isGranted(permission))
        self.openSettings(permission);
}

} // namespace kestrin
