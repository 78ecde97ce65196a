#pragma once

#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"

namespace tarnwick {

// The login item of KestrinSystem's LaunchAtLogin (an XDG autostart entry), with every
// change logged under "settings".
class LiveLaunchAtLogin final : public LaunchAtLoginControlling {
public:
    bool isEnabled() const override;
    bool needsApproval() const override;
    bool setEnabled(bool wish) override;
    void openSystemSettings() override;
};

} // namespace tarnwick
