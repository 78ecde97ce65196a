#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// A command to the running recording.
enum class RecordingCommand { stop, pauseOrResume, restart, cancel };

// The texts are the case names, used in logs only.
template <>
struct EnumTraits<RecordingCommand> {
    static constexpr std::array cases{
        std::pair{RecordingCommand::stop, std::string_view("stop")},
        std::pair{RecordingCommand::pauseOrResume, std::string_view("pauseOrResume")},
        std::pair{RecordingCommand::restart, std::string_view("restart")},
        std::pair{RecordingCommand::cancel, std::string_view("cancel")},
    };
};

} // namespace tarnwick
