#pragma once

#include "KestrinKit/KestrinSystem/UninstallFileOperations.h"

#include <QString>

#include <functional>
#include <system_error>

namespace kestrin {

struct UninstallConfiguration;

// The effects of an uninstall on the system, as a table of callbacks. live() gives the
// real ones; tests put recording or failing ones in their place. Main thread, except
// `files`, which the removal uses off it.
struct UninstallOperations {
    UninstallFileOperations files;
    // Moves the file to the desktop's Trash.
    std::function<std::error_code(const QString& path)> trash;
    // Shows the file selected in the file manager, else opens its folder.
    std::function<void(const QString& path)> reveal;
    // Turns the login item (the autostart entry) off.
    std::function<void()> disableLoginItem;
    // The log file is not written again; lines still reach the journal.
    std::function<void()> stopLog;
    // Error reporting is closed for good.
    std::function<void()> shutDownReports;
    // Removes the settings file, so that the application's settings are not written again;
    // a file that is not there is no error.
    std::function<std::error_code(const QString& file)> removeDefaults;

    // Acts on the configuration's error reporter and settings.
    static UninstallOperations live(const UninstallConfiguration& configuration);
};

} // namespace kestrin
