#pragma once

#include "KestrinKit/KestrinSystem/PermissionStatus.h"
#include "KestrinKit/KestrinSystem/SystemPermission.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace kestrin {

class UserDefaults;

// The privacy permissions as the application meets them: their state on this desktop, a
// remembered flag of whether the application ever asked (kept in the user defaults and
// never taken back), asking, and the one policy of every "Allow" button. Main thread.
//
// A Linux desktop shows no permission prompt and has no settings page for these: asking
// reads the state again, and opening the settings only logs that it was wanted.
// A light value over the user defaults, which must outlive it and every task it starts.
class SystemPermissions {
public:
    explicit SystemPermissions(UserDefaults& defaults);

    // "kestrinkit.permission.requested." followed by the raw value.
    static QString requestedKey(SystemPermission permission);

    PermissionStatus status(SystemPermission permission) const;
    bool isGranted(SystemPermission permission) const;
    bool wasRequested(SystemPermission permission) const;
    void markRequested(SystemPermission permission);

    // Marks the permission as asked for (before asking, so that a crash during the question
    // still counts), logs, asks, and answers whether it is granted.
    QCoro::Task<bool> request(SystemPermission permission);
    // Asks once first when the permission is not granted and was never asked for (not for
    // the microphone or speech recognition, whose own question must not be skipped); then
    // logs that the settings page is wanted.
    void openSettings(SystemPermission permission);
    // Granted: nothing. Denied and asked before: the settings page. Otherwise ask, and when
    // that did not grant it, the settings page 1.5 s later if it is still not granted
    // (never for the microphone or speech recognition).
    QCoro::Task<> requestOrOpenSettings(SystemPermission permission);

private:
    bool requestWithoutWaiting(SystemPermission permission);
    // The task keeps its own copy, so it does not depend on the caller's object across the wait.
    static QCoro::Task<> requestOrOpenSettings(SystemPermissions self, SystemPermission permission);

    UserDefaults* m_defaults;
};

} // namespace kestrin
