#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Settings/GeneralSettings.h"
#include "Tarnwick/Onboarding/OnboardingServices.h"
#include "Tarnwick/Onboarding/TourStep.h"

#include <QObject>

#include <functional>

namespace kestrin {
class OnboardingFlow;
class PermissionsMonitor;
class Sleeper;
} // namespace kestrin

namespace tarnwick {

// One open welcome tour: its flow of six steps with the tour's rules, the permission
// monitors its pages show, whether a first screenshot was taken on its last step, and the
// operations behind its buttons. Made with each tour window and dropped with it. The tour's
// progress is kept in the general settings. Main thread.
class OnboardingModel : public QObject {
    Q_OBJECT

public:
    explicit OnboardingModel(const OnboardingServices& services, QObject* parent = nullptr);
    ~OnboardingModel() override;

    kestrin::OnboardingFlow& flow() const { return *m_flow; }
    // Whether screen capture was permitted when the tour was made; never updated.
    bool screenRecordingGranted() const { return m_screenRecordingGranted; }
    kestrin::PermissionsMonitor& morePermissions() const { return *m_morePermissions; }
    kestrin::PermissionsMonitor& screenRecording() const { return *m_screenRecording; }
    bool captured() const { return m_captured; }
    const OnboardingServices& services() const { return m_services; }
    SettingsStore& settings() const { return m_services.settings; }
    kestrin::Sleeper& clock() const;
    // The step the flow stands on; welcome for an index that is no step.
    TourStep step() const;

    std::function<void(const AppAction&)> perform;
    std::function<void()> onFinish;

    bool canGoOn() const;
    // A capture was delivered: on the last step, the first screenshot is taken.
    void noteCapture();
    void goOn();
    void finish();
    void relaunch();

    // Where a tour made with these settings starts.
    static TourStep startStep(const GeneralSettings& general, bool screenRecordingGranted);

signals:
    void capturedChanged(bool captured);

private:
    OnboardingServices m_services;
    bool m_screenRecordingGranted;
    kestrin::OnboardingFlow* m_flow;
    kestrin::PermissionsMonitor* m_morePermissions;
    kestrin::PermissionsMonitor* m_screenRecording;
    bool m_captured = false;
};

} // namespace tarnwick
