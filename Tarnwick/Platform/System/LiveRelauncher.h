#pragma once

#include "Tarnwick/Platform/System/AppRelaunching.h"

namespace tarnwick {

// KestrinSystem's AppRelaunch: a waiter starts this executable again once this process
// has ended.
class LiveRelauncher final : public AppRelaunching {
public:
    void relaunch() override;
};

} // namespace tarnwick
