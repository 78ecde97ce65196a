#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// The look applied to all annotation tools at once.
enum class DrawingStyle { classic, pencil };

template <>
struct EnumTraits<DrawingStyle> {
    static constexpr std::array cases{
        std::pair{DrawingStyle::classic, std::string_view("classic")},
        std::pair{DrawingStyle::pencil, std::string_view("pencil")},
    };
};

} // namespace tarnwick
