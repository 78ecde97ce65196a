#include "Tarnwick/Platform/System/LivePermissionChecker.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/System/AppLog.h"

namespace tarnwick {

namespace {

// Written by older versions when they had asked; read here, never written or removed.
const QString legacyRequestedKey = QStringLiteral("screenCaptureRequested");

} // namespace

LivePermissionChecker::LivePermissionChecker(kestrin::UserDefaults& defaults) : m_permissions(defaults)
{
    const QJsonValue legacy = defaults.value(legacyRequestedKey);
    if (legacy.isBool() && legacy.toBool() && !m_permissions.wasRequested(permission))
        m_permissions.markRequested(permission);
}

bool LivePermissionChecker::isScreenCaptureGranted() const
{
    if (!m_screenCaptureGranted)
        m_screenCaptureGranted = m_permissions.isGranted(permission);
    return m_screenCaptureGranted;
}

bool LivePermissionChecker::hasRequestedScreenCapture() const
{
    return m_permissions.wasRequested(permission);
}

QCoro::Task<bool> LivePermissionChecker::requestScreenCapture()
{
    // The permissions are a light value: the task keeps its own copy.
    kestrin::SystemPermissions permissions = m_permissions;
    const bool granted = co_await permissions.request(permission);
    AppLog{LogCategory::permissions}.info(QStringLiteral("Screen capture request returned ")
                                          + (granted ? QStringLiteral("true") : QStringLiteral("false")));
    co_return granted;
}

void LivePermissionChecker::openScreenCaptureSettings()
{
    m_permissions.openSettings(permission);
}

} // namespace tarnwick
