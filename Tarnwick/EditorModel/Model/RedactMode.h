/*
 * Ties each effect for hiding an area to its text, for the code that reads and writes styles;
 * Shape.cpp uses it for the "mode" of a redact shape.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/StyleText.h"

namespace tarnwick {

// The effect that hides a redacted area.
enum class RedactMode { pixelate, blur, blackout };

template <>
struct EnumTraits<RedactMode> {
    static constexpr std::array cases{
        std::pair{RedactMode::pixelate, std::string_view("pixelate")},
        std::pair{RedactMode::blur, std::string_view("blur")},
        std::pair{RedactMode::blackout, std::string_view("blackout")},
    };
};

template <>
struct StyleTraits<RedactMode> {
    static constexpr RedactMode fallback = RedactMode::pixelate;
    // No other spellings are listed; the element type must still be written out, as there is
    // nothing to deduce it from.
    static constexpr std::array<std::pair<std::string_view, RedactMode>, 0> olderTexts{};
};

} // namespace tarnwick
