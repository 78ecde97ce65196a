#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"
#include "KestrinKit/KestrinSettingsUI/PermissionRow.h"

namespace kestrin {
class PermissionsMonitor;
}

namespace tarnwick {

// The microphone and accessibility permissions, which the user may leave for later.
class MorePermissionsStep : public kestrin::OnboardingPage {
    Q_OBJECT

public:
    MorePermissionsStep(kestrin::PermissionsMonitor& monitor, kestrin::PermissionRow::WasRequested wasRequested,
                        QWidget* parent = nullptr);
};

} // namespace tarnwick
