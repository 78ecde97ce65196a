#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// What a capture request asks for once the pixels are taken; see PostCaptureRoute.
enum class CaptureFollowUp { standard, pin, recognizeText, copy, save, annotate };

// The texts are the case names, used in logs only.
template <>
struct EnumTraits<CaptureFollowUp> {
    static constexpr std::array cases{
        std::pair{CaptureFollowUp::standard, std::string_view("standard")},
        std::pair{CaptureFollowUp::pin, std::string_view("pin")},
        std::pair{CaptureFollowUp::recognizeText, std::string_view("recognizeText")},
        std::pair{CaptureFollowUp::copy, std::string_view("copy")},
        std::pair{CaptureFollowUp::save, std::string_view("save")},
        std::pair{CaptureFollowUp::annotate, std::string_view("annotate")},
    };
};

} // namespace tarnwick
