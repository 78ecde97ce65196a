#pragma once

#include "Tarnwick/Core/Captures/AfterCaptureAction.h"
#include "Tarnwick/Core/Captures/CaptureFollowUp.h"
#include "Tarnwick/Core/RawEnum.h"

#include <optional>

namespace tarnwick {

// Whether the delivery copies the capture to the clipboard and saves it to a file.
struct CaptureStorage {
    bool copy = false;
    bool save = false;
    bool operator==(const CaptureStorage&) const = default;
};

// What follows a delivered capture: a thumbnail card, the editor, a pin, or nothing.
class PostCaptureRoute {
public:
    enum class Kind { thumbnail, editor, pin, nothing };

    static constexpr PostCaptureRoute thumbnail() { return PostCaptureRoute(Kind::thumbnail); }
    static constexpr PostCaptureRoute editor() { return PostCaptureRoute(Kind::editor); }
    static constexpr PostCaptureRoute pin() { return PostCaptureRoute(Kind::pin); }
    static constexpr PostCaptureRoute nothing() { return PostCaptureRoute(Kind::nothing); }

    // No route means the capture is not delivered at all: it goes to text recognition instead.
    static std::optional<PostCaptureRoute> resolve(CaptureFollowUp followUp, AfterCaptureAction afterCapture);
    // `copy` and `save` are the settings' switches; the copy and save follow-ups override both.
    static CaptureStorage storage(CaptureFollowUp followUp, bool copy, bool save);

    constexpr Kind kind() const { return m_kind; }
    // For logs.
    QString caseName() const;

    friend bool operator==(const PostCaptureRoute&, const PostCaptureRoute&) = default;

private:
    constexpr explicit PostCaptureRoute(Kind kind) : m_kind(kind) { }
    Kind m_kind;
};

template <>
struct EnumTraits<PostCaptureRoute::Kind> {
    static constexpr std::array cases{
        std::pair{PostCaptureRoute::Kind::thumbnail, std::string_view("thumbnail")},
        std::pair{PostCaptureRoute::Kind::editor, std::string_view("editor")},
        std::pair{PostCaptureRoute::Kind::pin, std::string_view("pin")},
        std::pair{PostCaptureRoute::Kind::nothing, std::string_view("nothing")},
    };
};

} // namespace tarnwick
