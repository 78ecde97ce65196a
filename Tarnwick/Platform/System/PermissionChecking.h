#pragma once

#include <QCoro/QCoroTask>

namespace tarnwick {

// Whether screen capture is allowed, whether the application ever asked, asking, and its
// settings page: the capture flow checks it before every capture. Main thread.
class PermissionChecking {
public:
    virtual ~PermissionChecking() = default;

    virtual bool isScreenCaptureGranted() const = 0;
    virtual bool hasRequestedScreenCapture() const = 0;
    virtual QCoro::Task<bool> requestScreenCapture() = 0;
    virtual void openScreenCaptureSettings() = 0;
};

} // namespace tarnwick
