#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kestrin {

// The privacy permissions the application may need; the raw value is the case name and
// keys the "requested" flag in the user defaults.
enum class SystemPermission {
    accessibility,
    postEvents,
    inputMonitoring,
    microphone,
    screenRecording,
    speechRecognition,
};

inline constexpr std::array allSystemPermissions{
    SystemPermission::accessibility,   SystemPermission::postEvents, SystemPermission::inputMonitoring,
    SystemPermission::microphone,      SystemPermission::screenRecording, SystemPermission::speechRecognition,
};

QString rawValue(SystemPermission permission);
// The permission whose raw value is exactly `text`.
std::optional<SystemPermission> systemPermissionFromRawValue(const QString& text);

// The name shown to the user, translated in the "KestrinSystem" context.
QString title(SystemPermission permission);

} // namespace kestrin
