/*
 * Puts two optional permissions, microphone and accessibility, as rows on one card; both rows work
 * through the monitor and the wasRequested callback that the caller passes in.
 */
#include "Tarnwick/Onboarding/MorePermissionsStep.h"

#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "Tarnwick/Onboarding/OnboardingText.h"

namespace tarnwick {

using kestrin::SystemPermission;

MorePermissionsStep::MorePermissionsStep(kestrin::PermissionsMonitor& monitor,
                                         kestrin::PermissionRow::WasRequested wasRequested, QWidget* parent)
    : OnboardingPage(tourText("Two more permissions, if you like"),
                     tourText("You can skip them: the app asks when one is first needed."), new kestrin::SettingsCard,
                     parent)
{
    // Matches the SettingsCard given to the base constructor above; another content type there
    // would make this cast invalid.
    auto* card = static_cast<kestrin::SettingsCard*>(content());
    card->addRow(new kestrin::PermissionRow(SystemPermission::microphone, tourText("Your voice in screen recordings"),
                                            &monitor, wasRequested));
    // Shares the monitor with the row above, so the monitor has to cover both permissions, as the
    // model's morePermissions() does.
    card->addRow(new kestrin::PermissionRow(SystemPermission::accessibility,
                                            tourText("Scrolls long pages by itself for scrolling captures"), &monitor,
                                            wasRequested));
}

} // namespace tarnwick
