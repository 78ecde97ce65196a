#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"

namespace kestrin {
class SegmentedPicker;
class SwitchControl;
} // namespace kestrin

namespace tarnwick {

class DrawingStylePicker;
class LaunchAtLoginControlling;
class SettingsStore;

// What follows a screenshot: the drawing style, what shows, copying and saving, and the
// login item. Every control writes its setting at once; the login switch shows what the
// login-item service reports after each change.
class AfterCaptureStep : public kestrin::OnboardingPage {
    Q_OBJECT

public:
    AfterCaptureStep(SettingsStore& store, LaunchAtLoginControlling& launchAtLogin, QWidget* parent = nullptr);

    bool launches() const { return m_launches; }
    DrawingStylePicker* stylePicker() const { return m_style; }
    kestrin::SegmentedPicker* showPicker() const { return m_show; }
    kestrin::SwitchControl* copySwitch() const { return m_copy; }
    kestrin::SwitchControl* saveSwitch() const { return m_save; }
    kestrin::SwitchControl* launchSwitch() const { return m_launch; }

private:
    void flipLaunch(bool on);
    void readLaunch();

    LaunchAtLoginControlling& m_launchAtLogin;
    bool m_launches = false;
    DrawingStylePicker* m_style;
    kestrin::SegmentedPicker* m_show;
    kestrin::SwitchControl* m_copy;
    kestrin::SwitchControl* m_save;
    kestrin::SwitchControl* m_launch;
};

} // namespace tarnwick
