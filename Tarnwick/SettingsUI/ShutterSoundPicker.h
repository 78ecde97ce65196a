#pragma once

#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "Tarnwick/Core/Settings/CaptureSound.h"

#include <optional>

namespace tarnwick {

class SettingsStore;
class SoundPlaying;

// One pop-up menu that turns the capture sound off or picks which one plays; a picked sound
// plays at once so the user hears it. Shows "No sound" while the sound is off, whatever
// sound is kept for later.
class ShutterSoundPicker : public kestrin::MenuPicker {
    Q_OBJECT

public:
    ShutterSoundPicker(SettingsStore& store, SoundPlaying& sound, QWidget* parent = nullptr);

    // None turns the sound off and keeps the chosen one; a sound turns it on, keeps it and plays it.
    static void choose(SettingsStore& store, SoundPlaying& sound, std::optional<CaptureSound> pick);
    // What the menu shows as chosen.
    static std::optional<CaptureSound> selection(const SettingsStore& store);
    static QString name(CaptureSound sound);
    static QString title(const std::optional<CaptureSound>& pick);
};

} // namespace tarnwick
