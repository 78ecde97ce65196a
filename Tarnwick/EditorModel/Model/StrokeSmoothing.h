/*
 * Gives the smoothing levels their stored texts and the tables readStyle uses to turn text back
 * into a level.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/StyleText.h"

namespace tarnwick {

// How much freehand pencil and highlighter strokes are smoothed.
enum class StrokeSmoothing { none, normal, strong };

template <>
struct EnumTraits<StrokeSmoothing> {
    static constexpr std::array cases{
        std::pair{StrokeSmoothing::none, std::string_view("none")},
        std::pair{StrokeSmoothing::normal, std::string_view("normal")},
        std::pair{StrokeSmoothing::strong, std::string_view("strong")},
    };
};

template <>
struct StyleTraits<StrokeSmoothing> {
    static constexpr StrokeSmoothing fallback = StrokeSmoothing::normal;
    // Spelled out, as an empty list leaves nothing to deduce; readStyle's loop over it runs zero
    // times.
    static constexpr std::array<std::pair<std::string_view, StrokeSmoothing>, 0> olderTexts{};
};

} // namespace tarnwick
