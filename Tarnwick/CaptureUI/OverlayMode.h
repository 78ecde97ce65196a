#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// What the selection overlay picks: an area dragged with the mouse, or a window clicked.
enum class OverlayMode { area, window };

template <>
struct EnumTraits<OverlayMode> {
    static constexpr std::array cases{
        std::pair{OverlayMode::area, std::string_view("area")},
        std::pair{OverlayMode::window, std::string_view("window")},
    };
};

} // namespace tarnwick
