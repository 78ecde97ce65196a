#pragma once

#include "Tarnwick/CaptureUI/CaptureServices.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"

#include <functional>
#include <memory>

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {
class AppRelaunching;
class CaptureLibrary;
class DesktopIconHiding;
class HeldPriority;
class HotkeyRegistry;
class LaunchAtLoginControlling;
class Pasteboarding;
class PermissionChecking;
class ScreenRecording;
class ScrollingCaptureController;
class SettingsStore;
class SoundPlaying;
class TextRecognizing;
class WindowListing;
} // namespace tarnwick

namespace quillmere {

// The application's services, handed to the router and the status item as one value.
// Copies share the services: one settings store, one capture library, one desktop cover
// for the whole process. Whoever made them (LiveServices, or a test) keeps them alive.
struct Dependencies {
    tarnwick::PermissionChecking& permissions;
    tarnwick::LaunchAtLoginControlling& launchAtLogin;
    tarnwick::AppRelaunching& relauncher;
    tarnwick::SettingsStore& settings;
    tarnwick::CaptureServices capture;
    tarnwick::CaptureLibrary& library;
    tarnwick::Pasteboarding& pasteboard;
    tarnwick::TextRecognizing& textRecognizer;
    tarnwick::DesktopIconHiding& desktop;
    tarnwick::ScreenRecording& recorder;
    tarnwick::WindowListing& windows;
    // The user defaults behind the settings store and the hot keys.
    kestrin::UserDefaults& defaults;
    tarnwick::HotkeyRegistry& hotkeys;
    // The scrolling capture; none where it cannot run (a test's fakes).
    tarnwick::ScrollingCaptureController* scrolling = nullptr;
    // Lines and words of a picture, from the recogniser's engines (a pin's "Select Text").
    tarnwick::VisionTextRecognizer::LineReader readLines = {};
    // The shutter sounds, for the settings' preview of the one picked.
    tarnwick::SoundPlaying* sound = nullptr;
    // Whether error reports are set up in this build (the settings offer the consent then).
    std::function<bool()> reportsConfigured = {};
    // The main thread's priority, raised while a capture runs; none in a test's fakes.
    tarnwick::HeldPriority* mainThread = nullptr;
};

// The live services of one launch, made once, on the main thread, in the order their
// initialisers need (each may read the user defaults or the screens). The capture
// services, the desktop cover and the recorder share one X connection; the hot keys keep
// a connection of their own, on which only their key events arrive.
class LiveServices {
public:
    LiveServices();
    ~LiveServices();
    LiveServices(const LiveServices&) = delete;
    LiveServices& operator=(const LiveServices&) = delete;

    Dependencies dependencies() const;

private:
    struct Objects;
    std::unique_ptr<Objects> m_objects;
};

} // namespace quillmere
