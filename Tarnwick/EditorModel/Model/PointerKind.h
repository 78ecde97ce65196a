/*
 * Ties each way of drawing a label's pointer to its text, for the code that reads and writes
 * styles by way of the two traits.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/StyleText.h"

namespace tarnwick {

// How the pointer of a label is drawn.
enum class PointerKind { arrow, line, tail };

template <>
struct EnumTraits<PointerKind> {
    static constexpr std::array cases{
        std::pair{PointerKind::arrow, std::string_view("arrow")},
        std::pair{PointerKind::line, std::string_view("line")},
        std::pair{PointerKind::tail, std::string_view("tail")},
    };
};

template <>
struct StyleTraits<PointerKind> {
    static constexpr PointerKind fallback = PointerKind::arrow;
    // The size 0 is spelled out, since an empty list gives the compiler nothing to deduce it from.
    static constexpr std::array<std::pair<std::string_view, PointerKind>, 0> olderTexts{};
};

} // namespace tarnwick
