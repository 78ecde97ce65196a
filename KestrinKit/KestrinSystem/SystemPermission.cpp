/*
 * Maps each permission to a stable identifier and to a translated title. The identifier serves as
 * part of a stored key, so renaming one would lose what was saved under it. The reverse lookup
 * goes through rawValue(), so the two directions cannot drift apart.
 */
#include "KestrinKit/KestrinSystem/SystemPermission.h"

#include <QCoreApplication>

namespace kestrin {

QString rawValue(SystemPermission permission)
{
    // There is no default branch, so a compiler can warn when a new case is left out.
    switch (permission) {
    case SystemPermission::accessibility:
        return QStringLiteral("accessibility");
    case SystemPermission::postEvents:
        return QStringLiteral("postEvents");
    case SystemPermission::inputMonitoring:
        return QStringLiteral("inputMonitoring");
    case SystemPermission::microphone:
        return QStringLiteral("microphone");
    case SystemPermission::screenRecording:
        return QStringLiteral("screenRecording");
    case SystemPermission::speechRecognition:
        return QStringLiteral("speechRecognition");
    }
    return {};
}

std::optional<SystemPermission> systemPermissionFromRawValue(const QString& text)
{
    // A permission missing from allSystemPermissions would not be found here. The comparison is
    // case-sensitive.
    for (const SystemPermission permission : allSystemPermissions) {
        if (rawValue(permission) == text)
            return permission;
    }
    return std::nullopt;
}

QString title(SystemPermission permission)
{
    const char* key = "";
    switch (permission) {
    case SystemPermission::accessibility:
    case SystemPermission::postEvents:
        // The macro marks the literal for the translation tools and leaves it unchanged; the
        // lookup happens in translate() below, at each call.
        key = QT_TRANSLATE_NOOP("KestrinSystem", "Accessibility");
        break;
    case SystemPermission::inputMonitoring:
        key = QT_TRANSLATE_NOOP("KestrinSystem", "Input Monitoring");
        break;
    case SystemPermission::microphone:
        key = QT_TRANSLATE_NOOP("KestrinSystem", "Microphone");
        break;
    case SystemPermission::screenRecording:
        key = QT_TRANSLATE_NOOP("KestrinSystem", "Screen Recording");
        break;
    case SystemPermission::speechRecognition:
        key = QT_TRANSLATE_NOOP("KestrinSystem", "Speech Recognition");
        break;
    }
    return QCoreApplication::translate("KestrinSystem", key);
}

} // namespace kestrin
