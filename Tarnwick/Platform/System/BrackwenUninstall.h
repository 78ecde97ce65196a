#pragma once

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"

#include <functional>

namespace kestrin {
class ErrorReporter;
class UserDefaults;
}

namespace tarnwick {

// How Brackwen describes itself to the uninstaller: its history folder as the user's data,
// its cache folder, its settings file, and a recording as the reason to wait.
class BrackwenUninstall {
public:
    BrackwenUninstall() = delete;

    struct Sources {
        std::function<void()> saveEditors; // saves every open editor
        std::function<bool()> isRecording; // a recording runs or is paused
        kestrin::ErrorReporter* reporter = nullptr; // the application's, or none
        kestrin::UserDefaults* defaults = nullptr; // the application's settings, or none
    };

    // Called once at launch; the uninstall menu entry then works.
    static void configure(Sources sources);
    static void configure(std::function<void()> saveEditors, std::function<bool()> isRecording,
                          kestrin::ErrorReporter* reporter, kestrin::UserDefaults* defaults);

    static kestrin::Uninstaller::Configuration configuration(Sources sources, const AppFolders& folders,
                                                             const kestrin::AppInfo& info);

    static QString busyText();
};

} // namespace tarnwick
