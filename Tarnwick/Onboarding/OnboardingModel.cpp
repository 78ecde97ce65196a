/*
 * Runs the state of one tour: it picks the starting step from the saved settings, sets the flow's
 * rules for moving between steps and saves the step on each change. Whether screen capture is
 * permitted is read once at construction, and that one value governs the flow's rules, canGoOn()
 * and finish(). A permission granted later therefore counts only for a tour made after the
 * relaunch.
 */
#include "Tarnwick/Onboarding/OnboardingModel.h"

#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/AppRelaunching.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPointer>

namespace tarnwick {

using kestrin::PermissionStatus;
using kestrin::SystemPermission;

namespace {

// Screen recording as the permission checker sees it: asked and still refused reads as
// denied, never asked as not determined.
kestrin::PermissionsMonitor::Source screenSource(PermissionChecking& permissions)
{
    // A source is a pair: the first function reads the status, the second asks for the permission.
    // Both ignore their argument, since the monitor using them watches screen recording alone.
    return {[&permissions](SystemPermission) {
                if (permissions.isScreenCaptureGranted())
                    return PermissionStatus::granted;
                return permissions.hasRequestedScreenCapture() ? PermissionStatus::denied
                                                               : PermissionStatus::notDetermined;
            },
            [&permissions](SystemPermission) -> QCoro::Task<> {
                // Once the request has been made, asking leads to the system settings instead of a
                // second request.
                if (permissions.hasRequestedScreenCapture()) {
                    permissions.openScreenCaptureSettings();
                    co_return;
                }
                co_await permissions.requestScreenCapture();
            }};
}

QList<kestrin::OnboardingStep> tourSteps()
{
    // The flow's index is turned to and from TourStep by value, so allTourSteps has to list the
    // steps in the order of their values.
    QList<kestrin::OnboardingStep> steps;
    for (TourStep step : allTourSteps)
        steps.append({title(step), SymbolIcon::icon(symbol(step), Qt::white), tint(step)});
    return steps;
}

} // namespace

TourStep OnboardingModel::startStep(const GeneralSettings& general, bool screenRecordingGranted)
{
    // A finished tour opens again only because the permission is missing.
    if (general.onboardingFinished)
        return TourStep::screenRecording;
    // The range check comes before the cast: a saved 4 resumes that step, while 0, -1 or 9 falls
    // through to welcome.
    if (general.onboardingStep >= 2 && general.onboardingStep <= 5)
        return TourStep(general.onboardingStep);
    // Back after the relaunch the permission asked for: on with the next step.
    if (general.onboardingStep == 1)
        return screenRecordingGranted ? TourStep::morePermissions : TourStep::screenRecording;
    return TourStep::welcome;
}

OnboardingModel::OnboardingModel(const OnboardingServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_screenRecordingGranted(services.permissions.isScreenCaptureGranted())
    , m_morePermissions(new kestrin::PermissionsMonitor({SystemPermission::microphone, SystemPermission::accessibility},
                                                        services.otherPermissions, kestrin::PermissionsMonitor::defaultPollInterval,
                                                        this))
    , m_screenRecording(new kestrin::PermissionsMonitor({SystemPermission::screenRecording},
                                                        screenSource(services.permissions),
                                                        kestrin::PermissionsMonitor::defaultPollInterval, this))
{
    // The monitors above take their parent from this object, and so does the flow, so all three
    // are deleted with the model.
    const TourStep start = startStep(m_services.settings.general(), m_screenRecordingGranted);
    m_flow = new kestrin::OnboardingFlow(tourSteps(), std::nullopt, qint64(start), nullptr, this);
    // Copied into the rules below, so they stay as the tour opened. Without the permission index 1
    // opens but index 2 does not, and going back from 1 is refused.
    const bool granted = m_screenRecordingGranted;
    // Without the permission only the first two steps open, and there is no way back from
    // the permission's step.
    m_flow->canOpen = [granted](int i) { return i <= 1 || granted; };
    m_flow->canGoBack = [granted](int i) { return i != 1 || granted; };
    // Held weakly, so a step change that comes after the store is gone saves nothing.
    QPointer<SettingsStore> store(&m_services.settings);
    m_flow->onChange = [store](int i) {
        if (store)
            store->changeGeneral([i](GeneralSettings& g) { g.onboardingStep = i; });
    };
}

OnboardingModel::~OnboardingModel() = default;

kestrin::Sleeper& OnboardingModel::clock() const
{
    return m_services.clock ? *m_services.clock : kestrin::Sleeper::monotonic();
}

TourStep OnboardingModel::step() const
{
    return tourStep(m_flow->index()).value_or(TourStep::welcome);
}

bool OnboardingModel::canGoOn() const
{
    return step() != TourStep::screenRecording || m_screenRecordingGranted;
}

void OnboardingModel::noteCapture()
{
    // Captures taken on other steps do not count, and repeated ones are ignored, so
    // capturedChanged is emitted at most once per model.
    if (step() != TourStep::firstCapture || m_captured)
        return;
    m_captured = true;
    emit capturedChanged(true);
}

void OnboardingModel::goOn()
{
    if (!canGoOn())
        return;
    if (m_flow->isLast())
        finish();
    else
        m_flow->next();
}

void OnboardingModel::finish()
{
    // Without the permission the finished flag is left alone.
    if (m_screenRecordingGranted)
        m_services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingFinished = true; });
    m_flow->finished();
    // Comes last because the callback may close the tour's window, and with it end the use of this
    // model.
    if (onFinish)
        onFinish();
}

void OnboardingModel::relaunch()
{
    // Saved before the relaunch, so that startStep() in the new process moves on to
    // morePermissions if the permission is there and returns to this step if not.
    m_services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingStep = int(TourStep::screenRecording); });
    m_services.relauncher.relaunch();
}

} // namespace tarnwick
