/*
 * Shows the screen-recording permission and notices when it is granted while the tour is open. The
 * first show starts a coroutine that calls check() and then sleeps a second on the model's clock,
 * over and over. check() refreshes the monitor and shows the relaunch hint once the permission has
 * arrived.
 */
#include "Tarnwick/Onboarding/ScreenRecordingStep.h"

#include "KestrinKit/KestrinSettingsUI/PermissionRow.h"
#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Onboarding/TourColors.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"

#include <chrono>

namespace tarnwick {

using namespace std::chrono_literals;
using kestrin::SystemPermission;

ScreenRecordingStep::ScreenRecordingStep(OnboardingModel& model, QWidget* parent)
    : OnboardingPage(tourText("Allow Screen Recording"), tourText("permission.explanation"),
                     new kestrin::SettingsCard(std::nullopt, tourText("permission.monthly")), parent)
    , m_model(model)
    , m_row(new kestrin::PermissionRow(SystemPermission::screenRecording, tourText("Captures and recordings of the screen"),
                                       &model.screenRecording(),
                                       [&permissions = model.services().permissions](SystemPermission) {
                                           return permissions.hasRequestedScreenCapture();
                                       }))
    , m_hint(new kestrin::RowHint(tourText("Allowed — relaunch the app to go on"), TourColors::green))
{
    auto* card = static_cast<kestrin::SettingsCard*>(content());
    card->addRow(m_row);
    card->addRow(m_hint);
    // Hidden until check() finds a permission that was not there when the tour opened.
    m_hint->hide();
}

void ScreenRecordingStep::showEvent(QShowEvent* event)
{
    OnboardingPage::showEvent(event);
    // Showing the page again must not start a second loop beside a running one.
    if (!m_polling && !m_model.screenRecordingGranted()) {
        // The task may be dropped: a QCoro task starts at once and runs on without its Task
        // object.
        [[maybe_unused]] auto task = poll(this);
    }
}

void ScreenRecordingStep::check()
{
    // Refreshed first, so that the status read next is not left over from an earlier look.
    m_model.screenRecording().refresh();
    m_grantedNow = m_model.screenRecording().status(SystemPermission::screenRecording) == kestrin::PermissionStatus::granted;
    m_hint->setVisible(m_grantedNow && !m_model.screenRecordingGranted());
}

// Bound to the page: once it is gone (another step, the window closed) the next wake-up ends
// the loop.
QCoro::Task<> ScreenRecordingStep::poll(QPointer<ScreenRecordingStep> self)
{
    // Set before the first suspension, so the flag already stands when showEvent() goes on.
    self->m_polling = true;
    // The page may be deleted during the sleep, so self is tested before each use. The model's
    // flag is fixed for the tour, which leaves the page's end as what stops a running loop.
    while (self && !self->m_model.screenRecordingGranted()) {
        self->check();
        co_await self->m_model.clock().sleep(1s);
    }
    if (self)
        self->m_polling = false;
}

} // namespace tarnwick
