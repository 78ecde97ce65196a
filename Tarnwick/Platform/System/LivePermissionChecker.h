#pragma once

#include "KestrinKit/KestrinSystem/SystemPermissions.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

// Screen recording through KestrinSystem's permissions. Made once per launch; a request
// that an older version recorded under "screenCaptureRequested" counts as made.
class LivePermissionChecker final : public PermissionChecking {
public:
    // The defaults must outlive the checker and its requests.
    explicit LivePermissionChecker(kestrin::UserDefaults& defaults);

    bool isScreenCaptureGranted() const override;
    bool hasRequestedScreenCapture() const override;
    QCoro::Task<bool> requestScreenCapture() override;
    void openScreenCaptureSettings() override;

    static constexpr kestrin::SystemPermission permission = kestrin::SystemPermission::screenRecording;

private:
    kestrin::SystemPermissions m_permissions;
    // Asking opens a connection to the X server of its own, which on a loaded machine took
    // half a second before each capture; a session that could capture once still can.
    mutable bool m_screenCaptureGranted = false;
};

} // namespace tarnwick
