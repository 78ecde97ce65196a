#pragma once

#include <QString>

namespace kestrin {

class UserDefaults;

// The application as its own login item: an XDG autostart entry that starts this
// executable. The desktop asks nobody's approval for such entries.
class LaunchAtLogin {
public:
    LaunchAtLogin() = delete;

    static bool isEnabled();
    static bool needsApproval() { return false; }
    // Adds or removes the entry to match the wish and answers the state reached; a failure
    // is logged as a warning and shows in the answer.
    static bool setEnabled(bool wish);
    // The first time the key is seen: marks it in the user defaults and, when
    // `enabledByDefault`, enables the entry (a false default never removes one). Answers
    // isEnabled(), so a user who turned the entry off later keeps it off.
    static bool applyDefaultOnce(UserDefaults& defaults, bool enabledByDefault, const QString& key);
    // There is no settings page of login items on this desktop: logs that nothing opens.
    static void openSystemSettings();
};

} // namespace kestrin
