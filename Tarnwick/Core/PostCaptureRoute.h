#pragma once

#include "Tarnwick/Core/AfterCaptureAction.h"
#include "Tarnwick/Core/CaptureFollowUp.h"
#include "Tarnwick/Core/RawEnum.h"

#include <optional>

namespace tarnwick {

// What follows a delivered capture.
enum class PostCaptureRoute { thumbnail, editor, pin, nothing };

template <>
struct EnumTraits<PostCaptureRoute> {
    static constexpr std::array cases{
        std::pair{PostCaptureRoute::thumbnail, std::string_view("thumbnail")},
        std::pair{PostCaptureRoute::editor, std::string_view("editor")},
        std::pair{PostCaptureRoute::pin, std::string_view("pin")},
        std::pair{PostCaptureRoute::nothing, std::string_view("nothing")},
    };
};

// Whether the delivery copies the capture to the clipboard and saves it to a file.
struct CaptureStorage {
    bool copy = false;
    bool save = false;
    bool operator==(const CaptureStorage&) const = default;
};

// Nothing means the capture is not delivered at all: it goes to text recognition instead.
std::optional<PostCaptureRoute> resolvePostCaptureRoute(CaptureFollowUp followUp, AfterCaptureAction afterCapture);

// `copy` and `save` are the settings' switches; the copy and save follow-ups override both.
CaptureStorage postCaptureStorage(CaptureFollowUp followUp, bool copy, bool save);

} // namespace tarnwick
