/*
 * Passes the login-item calls on to kestrin::LaunchAtLogin and keeps no state of its own, so both
 * queries ask it anew.
 */
#include "Tarnwick/Platform/System/LiveLaunchAtLogin.h"

#include "KestrinKit/KestrinSystem/LaunchAtLogin.h"
#include "Tarnwick/Platform/System/AppLog.h"

namespace tarnwick {

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool LiveLaunchAtLogin::isEnabled() const
{
    return kestrin::LaunchAtLogin::isEnabled();
}

bool LiveLaunchAtLogin::needsApproval() const
{
    return kestrin::LaunchAtLogin::needsApproval();
}

bool LiveLaunchAtLogin::setEnabled(bool wish)
{
    const bool reached = kestrin::LaunchAtLogin::setEnabled(wish);
    // Wish and outcome are logged side by side because they can differ: a refused enable reads
    // "asked true, now false".
    AppLog{LogCategory::settings}.info(QStringLiteral("Launch at login asked ") + text(wish) + QStringLiteral(", now ")
                                       + text(reached));
    return reached;
}

void LiveLaunchAtLogin::openSystemSettings()
{
    kestrin::LaunchAtLogin::openSystemSettings();
}

} // namespace tarnwick
