/*
 * Gives each choice of what follows a standard capture a fixed text, so that it can be converted
 * to and from a string; PostCaptureRoute::resolve turns the choice into a route.
 */
#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// What follows a standard capture.
enum class AfterCaptureAction { showThumbnail, openEditor, nothing };

template <>
struct EnumTraits<AfterCaptureAction> {
    static constexpr std::array cases{
        std::pair{AfterCaptureAction::showThumbnail, std::string_view("showThumbnail")},
        std::pair{AfterCaptureAction::openEditor, std::string_view("openEditor")},
        std::pair{AfterCaptureAction::nothing, std::string_view("nothing")},
    };
};

} // namespace tarnwick
