#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// The kind of screen recording to start.
enum class RecordMode { area, window, fullscreen };

template <>
struct EnumTraits<RecordMode> {
    static constexpr std::array cases{
        std::pair{RecordMode::area, std::string_view("area")},
        std::pair{RecordMode::window, std::string_view("window")},
        std::pair{RecordMode::fullscreen, std::string_view("fullscreen")},
    };
};

} // namespace tarnwick
