#pragma once

namespace tarnwick {

// The application as its own login item (settings window, tour). Main thread.
class LaunchAtLoginControlling {
public:
    virtual ~LaunchAtLoginControlling() = default;

    // Registered and enabled.
    virtual bool isEnabled() const = 0;
    // Registered but waiting for the user's approval in the system's settings.
    virtual bool needsApproval() const = 0;
    // Answers the state reached, which differs from the wish when the system refused.
    virtual bool setEnabled(bool wish) = 0;
    virtual void openSystemSettings() = 0;
};

} // namespace tarnwick
