#pragma once

#include "KestrinKit/KestrinSettingsUI/PillButton.h"

#include <functional>

namespace kestrin {

class OnboardingFlow;

// The footer's default button: "Next" moves on (disabled when the next step may not be
// opened); on the last step "Done" finishes the flow and calls onFinish. Answers Return.
class OnboardingNextButton : public PillButton {
    Q_OBJECT

public:
    OnboardingNextButton(OnboardingFlow* flow, std::function<void()> onFinish, QWidget* parent = nullptr);

private:
    void act();

    OnboardingFlow* m_flow;
    std::function<void()> m_onFinish;
};

} // namespace kestrin
