/*
 * Defines the label looks, which of them have a plate, and the texts readStyle maps back to them.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/StyleText.h"

namespace tarnwick {

// The look of a text label.
enum class TextStyle { plain, outlined, background, pill, light, framed };

// The styles drawn on a plate behind the text.
constexpr bool hasPlate(TextStyle style)
{
    // A style added to the enumeration has no plate until it is named here.
    return style == TextStyle::background || style == TextStyle::pill || style == TextStyle::light
        || style == TextStyle::framed;
}

template <>
struct EnumTraits<TextStyle> {
    static constexpr std::array cases{
        std::pair{TextStyle::plain, std::string_view("plain")},
        std::pair{TextStyle::outlined, std::string_view("outlined")},
        std::pair{TextStyle::background, std::string_view("background")},
        std::pair{TextStyle::pill, std::string_view("pill")},
        std::pair{TextStyle::light, std::string_view("light")},
        std::pair{TextStyle::framed, std::string_view("framed")},
    };
};

template <>
struct StyleTraits<TextStyle> {
    static constexpr TextStyle fallback = TextStyle::background;
    // Tried only after the exact texts: "shadow" reads as plain rather than the fallback, while an
    // unknown "glow" reads as background.
    static constexpr std::array olderTexts{std::pair{std::string_view("shadow"), TextStyle::plain}};
};

} // namespace tarnwick
