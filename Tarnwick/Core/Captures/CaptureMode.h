#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// How a still capture was taken; the raw text is what "meta.json" stores as `mode`.
enum class CaptureMode { fullscreen, area, window, previousArea, timedArea, scrolling };

template <>
struct EnumTraits<CaptureMode> {
    static constexpr std::array cases{
        std::pair{CaptureMode::fullscreen, std::string_view("fullscreen")},
        std::pair{CaptureMode::area, std::string_view("area")},
        std::pair{CaptureMode::window, std::string_view("window")},
        std::pair{CaptureMode::previousArea, std::string_view("previousArea")},
        std::pair{CaptureMode::timedArea, std::string_view("timedArea")},
        std::pair{CaptureMode::scrolling, std::string_view("scrolling")},
    };
};

} // namespace tarnwick
