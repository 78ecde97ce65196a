#pragma once

#include "KestrinKit/KestrinSystem/PermissionStatus.h"
#include "KestrinKit/KestrinSystem/SystemPermission.h"

#include <chrono>
#include <optional>

namespace kestrin {

// Reads a permission's state from the desktop at every call. A Linux desktop asks no
// privacy questions: a permission is granted when the facility behind it works here.
// - screenRecording: an X server answers and the session is not a Wayland session (on
//   Wayland, XWayland's root window shows none of the native windows);
// - accessibility, postEvents: the X server has XTEST (synthetic input);
// - inputMonitoring: the X server speaks XInput 2 (raw input events);
// - microphone: a PulseAudio server (or PipeWire's) answers;
// - speechRecognition: the desktop has no speech recogniser to grant it: always denied.
// None of them is ever notDetermined, as no prompt is pending.
class PermissionProbe {
public:
    PermissionProbe() = delete;

    static PermissionStatus status(SystemPermission permission);

    // XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set.
    static bool isWaylandSession();

    struct X11Features {
        bool xtest = false;
        bool xinput2 = false;
    };
    // What the X server at $DISPLAY offers; nothing when none answers.
    static std::optional<X11Features> x11Features();

    // Whether a sound server accepts a connection within the time limit; never starts one.
    static bool soundServerAnswers(std::chrono::milliseconds limit = soundServerLimit);
    static constexpr std::chrono::milliseconds soundServerLimit{500};
};

} // namespace kestrin
