#pragma once

#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/System/SoundSource.h"

#include <QHash>
#include <QThreadPool>

#include <functional>
#include <optional>

struct ca_context;

namespace tarnwick {

// Plays the shutter sounds through libcanberra. Each sound is loaded once into the sound
// server's sample cache, the first time it is needed, and played from there afterwards,
// so that a capture's sound starts without reading a file. A sound that cannot be loaded
// (its file is missing, no sound server runs) is silent, nothing is logged, and the next
// play tries to load it again. While the gate is held nothing is played. Main thread only;
// the playing itself runs on a worker.
class LiveSoundPlayer : public SoundPlaying {
public:
    using Sources = std::function<SoundSource(CaptureSound)>;

    // What a loaded sound is played by: its cached sample's name, and its file for the case
    // that the sound server has lost the sample since (it restarted).
    using SoundID = SoundSource;

    LiveSoundPlayer(Sources sources, const OwnSoundGate& gate);
    ~LiveSoundPlayer() override;
    LiveSoundPlayer(const LiveSoundPlayer&) = delete;
    LiveSoundPlayer& operator=(const LiveSoundPlayer&) = delete;

    // The one player of the process, over the bundled sounds; the default sound is loaded
    // when it is made.
    static LiveSoundPlayer& shared();

    void play(CaptureSound sound) override;

    // The loaded sound; loads it when it is not yet; nothing when it cannot be loaded.
    std::optional<SoundID> soundID(CaptureSound sound);
    bool isLoaded(CaptureSound sound) const { return m_loaded.contains(sound); }

private:
    Sources m_sources;
    const OwnSoundGate& m_gate;
    ca_context* m_context = nullptr;
    QHash<CaptureSound, SoundID> m_loaded;
    QThreadPool m_players;
};

} // namespace tarnwick
