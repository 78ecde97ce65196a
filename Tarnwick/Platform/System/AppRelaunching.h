#pragma once

namespace tarnwick {

// Restarts the application (the tour, the relaunch action). Main thread.
class AppRelaunching {
public:
    virtual ~AppRelaunching() = default;

    // This instance quits once the new one is on its way; when that cannot be started, the
    // failure is logged and this instance keeps running.
    virtual void relaunch() = 0;
};

} // namespace tarnwick
