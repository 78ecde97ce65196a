/*
 * Pairs each shutter sound with its fixed text, which the RawEnum.h templates search in both
 * directions: rawValue from sound to text, fromRawValue from text to sound.
 */
#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// The shutter sounds, in the order the user chooses from.
enum class CaptureSound { screenCapture, shutter, grab, pop, tink, glass, bottle, purr };

template <>
struct EnumTraits<CaptureSound> {
    // caseIndex returns positions in this table, 3 for pop; a sound missing here would get an
    // empty raw text and could not be read back.
    static constexpr std::array cases{
        std::pair{CaptureSound::screenCapture, std::string_view("screenCapture")},
        std::pair{CaptureSound::shutter, std::string_view("shutter")},
        std::pair{CaptureSound::grab, std::string_view("grab")},
        std::pair{CaptureSound::pop, std::string_view("pop")},
        std::pair{CaptureSound::tink, std::string_view("tink")},
        std::pair{CaptureSound::glass, std::string_view("glass")},
        std::pair{CaptureSound::bottle, std::string_view("bottle")},
        std::pair{CaptureSound::purr, std::string_view("purr")},
    };
};

} // namespace tarnwick
