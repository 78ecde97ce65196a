#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// What the user chose in the recording's set-up.
enum class RecordingChoice { video, gif, cancelled };

template <>
struct EnumTraits<RecordingChoice> {
    static constexpr std::array cases{
        std::pair{RecordingChoice::video, std::string_view("video")},
        std::pair{RecordingChoice::gif, std::string_view("gif")},
        std::pair{RecordingChoice::cancelled, std::string_view("cancelled")},
    };
};

} // namespace tarnwick
