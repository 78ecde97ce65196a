#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// Where the one recording of the application stands. Only in `idle` may a new one start.
enum class RecordingPhase { idle, starting, recording, paused, finishing };

template <>
struct EnumTraits<RecordingPhase> {
    static constexpr std::array cases{
        std::pair{RecordingPhase::idle, std::string_view("idle")},
        std::pair{RecordingPhase::starting, std::string_view("starting")},
        std::pair{RecordingPhase::recording, std::string_view("recording")},
        std::pair{RecordingPhase::paused, std::string_view("paused")},
        std::pair{RecordingPhase::finishing, std::string_view("finishing")},
    };
};

} // namespace tarnwick
