#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"

namespace kestrin {
class SettingsCard;
}

namespace tarnwick {

class Done;
class HotkeyRegistry;
class OnboardingModel;

// The last page: take a first screenshot, however it is started. It waits until the tour
// hears of a delivered capture, then says it is done and gives a few tips.
class FirstCaptureStep : public kestrin::OnboardingPage {
    Q_OBJECT

public:
    FirstCaptureStep(OnboardingModel& model, HotkeyRegistry& hotkeys, QWidget* parent = nullptr);

    // "Press " + the area capture's shortcut ("—" without one) + the rest.
    static QString subtitle(HotkeyRegistry& hotkeys);
    QWidget* waitingRow() const { return m_waiting; }
    Done* doneRow() const { return m_done; }

private:
    void refresh();

    OnboardingModel& m_model;
    HotkeyRegistry& m_hotkeys;
    QWidget* m_waiting;
    Done* m_done;
    QWidget* m_tips;
};

} // namespace tarnwick
