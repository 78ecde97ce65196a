/*
 * A footer button that sends a click either to the flow's next step or to its completion. Label
 * and enabled state are read once, at construction, so a change in the flow needs a new button.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingNextButton.h"

#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingShell.h"

namespace kestrin {

OnboardingNextButton::OnboardingNextButton(OnboardingFlow* flow, std::function<void()> onFinish, QWidget* parent)
    : PillButton(flow->isLast() ? kitText("Done") : kitText("Next"), true, Role::normal, parent)
    , m_flow(flow)
    , m_onFinish(std::move(onFinish))
{
    if (!flow->isLast())
        setEnabled(flow->canOpen(flow->index() + 1));
    OnboardingShell::answerReturn(this);
    connect(this, &QAbstractButton::clicked, this, &OnboardingNextButton::act);
}

void OnboardingNextButton::act()
{
    if (!m_flow->isLast()) {
        m_flow->next();
        return;
    }
    // The stored step is removed before the owner's callback runs.
    m_flow->finished();
    if (m_onFinish)
        m_onFinish();
}

} // namespace kestrin
