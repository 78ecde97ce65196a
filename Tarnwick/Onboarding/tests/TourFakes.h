/*
 * Lets a test run the tour against plain objects: the answers come from public fields the test
 * sets, and several fakes also count or record what was asked of them. TourFixture owns the fakes
 * and builds the stores in the order they depend on each other, and services() bundles them for
 * the tour. The bundle refers back to the fixture, so a field changed midway through a test shows
 * in the next call.
 */
#pragma once

// The tour's services as small fakes over a fresh settings store, and a clock the test moves.

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Onboarding/OnboardingServices.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/AppRelaunching.h"
#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"
#include "Tarnwick/Platform/tests/Hotkeys/FakeKeyGrabber.h"
#include "tests/support/ManualSleeper.h"

#include <QTemporaryDir>

namespace tarnwick::testing {

class FakeScreenPermission final : public PermissionChecking {
public:
    bool isScreenCaptureGranted() const override { return granted; }
    bool hasRequestedScreenCapture() const override { return requested; }
    // Notes the request and answers with granted as the test set it; asking does not turn a
    // refusal into a grant. With no co_await inside, the task is finished when the call returns.
    QCoro::Task<bool> requestScreenCapture() override
    {
        requested = true;
        co_return granted;
    }
    void openScreenCaptureSettings() override { ++settingsOpened; }

    bool granted = true;
    bool requested = false;
    int settingsOpened = 0;
};

// A login item that registers, waits for approval, or fails to register.
class FakeLoginItem final : public LaunchAtLoginControlling {
public:
    enum class Mode { registers, needsApproval, fails };

    bool isEnabled() const override { return enabled; }
    bool needsApproval() const override { return approval; }
    // The wish is recorded before the mode is looked at, so a failed attempt shows too. The result
    // is the state reached, not the wish: under needsApproval, setEnabled(true) sets approval,
    // leaves enabled false and returns false.
    bool setEnabled(bool wish) override
    {
        wishes.push_back(wish);
        switch (mode) {
        case Mode::registers:
            enabled = wish;
            break;
        case Mode::needsApproval:
            approval = wish;
            break;
        case Mode::fails:
            break;
        }
        return enabled;
    }
    void openSystemSettings() override { }

    Mode mode = Mode::registers;
    bool enabled = false;
    bool approval = false;
    std::vector<bool> wishes;
};

class FakeRelaunch final : public AppRelaunching {
public:
    void relaunch() override { ++relaunches; }
    int relaunches = 0;
};

struct TourFixture {
    // Declared first and so destroyed last: defaults has its file in this folder, and settings and
    // hotkeys are built on defaults.
    QTemporaryDir folder;
    kestrin::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings{defaults};
    FakeScreenPermission permissions;
    FakeLoginItem login;
    FakeRelaunch relauncher;
    FakeKeyGrabber grabber;
    HotkeyRegistry hotkeys{defaults, grabber};
    ManualSleeper clock;
    kestrin::PermissionStatus otherStatus = kestrin::PermissionStatus::granted;
    bool reportsAvailable = true;

    // Holds references and a pointer to members, and lambdas that capture this, so the result must
    // not outlive the fixture.
    OnboardingServices services()
    {
        return OnboardingServices{
            .settings = settings,
            .permissions = permissions,
            .launchAtLogin = login,
            .relauncher = relauncher,
            .hotkeys = hotkeys,
            .otherPermissions = {[this](kestrin::SystemPermission) { return otherStatus; },
                                 [](kestrin::SystemPermission) -> QCoro::Task<> { co_return; }},
            .wasRequested = [](kestrin::SystemPermission) { return false; },
            .reportsAvailable = [this] { return reportsAvailable; },
            .clock = &clock,
        };
    }

    void setGeneral(bool finished, qint64 step)
    {
        settings.changeGeneral([&](GeneralSettings& g) {
            g.onboardingFinished = finished;
            g.onboardingStep = step;
        });
    }
};

} // namespace tarnwick::testing
