#pragma once

#include "Tarnwick/EditorModel/Model/StyleText.h"

namespace tarnwick {

// How the lines of a mark are drawn: solid, by hand (`pencil`) or dashed.
enum class LineStyle { solid, pencil, dashed };

template <>
struct EnumTraits<LineStyle> {
    static constexpr std::array cases{
        std::pair{LineStyle::solid, std::string_view("solid")},
        std::pair{LineStyle::pencil, std::string_view("pencil")},
        std::pair{LineStyle::dashed, std::string_view("dashed")},
    };
};

template <>
struct StyleTraits<LineStyle> {
    static constexpr LineStyle fallback = LineStyle::solid;
    static constexpr std::array olderTexts{
        std::pair{std::string_view("corners"), LineStyle::pencil},
        std::pair{std::string_view("sketch"), LineStyle::pencil},
    };
};

} // namespace tarnwick
