#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"

namespace kestrin {
class ToggleRow;
}

namespace tarnwick {

class SettingsStore;

// The tour's first page: what the application does and, when error reports can be sent,
// the switch for them. The switch starts as the setting stands (off for a new user); the
// consent question counts as answered only once the user flips it.
class WelcomeStep : public kestrin::OnboardingPage {
    Q_OBJECT

public:
    WelcomeStep(SettingsStore& store, bool reportsAvailable, QWidget* parent = nullptr);

    // None when reports cannot be sent.
    kestrin::ToggleRow* reportsRow() const { return m_reports; }

private:
    kestrin::ToggleRow* m_reports;
};

} // namespace tarnwick
