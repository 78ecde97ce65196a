#pragma once

#include <atomic>

namespace tarnwick {

// Whether this application may make sounds of its own. A recording of the computer's sound
// takes in everything the speakers play, ours too; while one runs, the shutter, the bell and
// the video editor's preview keep quiet, so that the movie has only what other programs
// played. Thread-safe.
class OwnSoundGate {
public:
    // Quiet while it lives; holds may overlap.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(OwnSoundGate& gate);
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        OwnSoundGate* m_gate = nullptr;
    };

    OwnSoundGate() = default;
    OwnSoundGate(const OwnSoundGate&) = delete;
    OwnSoundGate& operator=(const OwnSoundGate&) = delete;

    // The gate of the whole process: its sounds all come out of the same speakers.
    static OwnSoundGate& shared();

    [[nodiscard]] Hold hold() { return Hold(*this); }
    bool isOpen() const { return m_holds.load() == 0; }

private:
    std::atomic<int> m_holds{0};
};

// The desktop's bell for something refused; silent while the gate is held.
void beep(const OwnSoundGate& gate = OwnSoundGate::shared());

} // namespace tarnwick
