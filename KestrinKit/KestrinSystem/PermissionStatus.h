#pragma once

#include <QString>

namespace kestrin {

// What the system answers about one privacy permission.
enum class PermissionStatus {
    granted,
    denied,
    notDetermined,
};

inline QString caseName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted:
        return QStringLiteral("granted");
    case PermissionStatus::denied:
        return QStringLiteral("denied");
    case PermissionStatus::notDetermined:
        return QStringLiteral("notDetermined");
    }
    return {};
}

} // namespace kestrin
