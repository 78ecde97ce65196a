#pragma once

#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"

#include <functional>

namespace kestrin {
class Sleeper;
}

namespace tarnwick {

class AppRelaunching;
class HotkeyRegistry;
class LaunchAtLoginControlling;
class PermissionChecking;
class SettingsStore;

// What the welcome tour works with. The services are the application's and outlive every
// tour window.
struct OnboardingServices {
    SettingsStore& settings;
    PermissionChecking& permissions;
    LaunchAtLoginControlling& launchAtLogin;
    AppRelaunching& relauncher;
    HotkeyRegistry& hotkeys;
    // The microphone and accessibility permissions (the screen's comes from `permissions`).
    kestrin::PermissionsMonitor::Source otherPermissions;
    // Whether the application asked for a permission before.
    std::function<bool(kestrin::SystemPermission)> wasRequested;
    // Whether error reports can be sent at all (a report endpoint is configured).
    std::function<bool()> reportsAvailable;
    // The clock of the screen-recording page's poll; the monotonic clock when none.
    kestrin::Sleeper* clock = nullptr;
};

} // namespace tarnwick
