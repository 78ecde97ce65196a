#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrin {

class ErrorReporter;
class UserDefaults;

// How an application describes itself to the uninstaller, once at launch.
struct UninstallConfiguration {
    QString appName; // shown in every dialog and in the menu title
    QString bundleID; // must be the running application's
    QStringList dataFolders; // the user's data, kept when the user asks
    std::optional<QString> dataDescription; // words for that data; "its data" when none
    QStringList keychainServices; // this desktop has no keychain: only logged
    std::optional<QString> keepsNote; // a closing paragraph of the confirmation
    // Called with the kept-data choice before anything is removed, and once more at the end
    // when the data stays.
    std::function<void(bool keptData)> prepare;
    // A non-empty answer refuses the uninstall and is shown to the user.
    std::function<std::optional<QString>()> busyReason;

    // The application's own cache folders, removed either way.
    QStringList cacheFolders;
    // The application's settings (they outlive every uninstall), or none: their file is
    // removed last unless the data stays, and they are never written again.
    UserDefaults* defaults = nullptr;
    // The application's error reporter (it outlives every uninstall), or none: its reporting
    // is shut down and its cache folders are removed.
    ErrorReporter* reporter = nullptr;
};

} // namespace kestrin
