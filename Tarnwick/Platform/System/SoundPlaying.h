#pragma once

#include "Tarnwick/Core/Settings/CaptureSound.h"

namespace tarnwick {

// Plays the shutter sound after a capture and the preview in the settings.
class SoundPlaying {
public:
    virtual ~SoundPlaying() = default;

    // Returns at once; a sound that cannot be had is silent.
    virtual void play(CaptureSound sound) = 0;
};

} // namespace tarnwick
