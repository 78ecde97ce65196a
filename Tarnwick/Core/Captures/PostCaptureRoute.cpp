/*
 * Decides where a finished capture goes and whether it is copied or saved. An explicit follow-up
 * overrides the user's settings, which apply in full only to a standard capture; resolve() and
 * storage() make the two decisions separately from the same follow-up.
 */
#include "Tarnwick/Core/Captures/PostCaptureRoute.h"

namespace tarnwick {

namespace {

PostCaptureRoute routeAfterCapture(AfterCaptureAction afterCapture)
{
    switch (afterCapture) {
    case AfterCaptureAction::showThumbnail:
        return PostCaptureRoute::thumbnail();
    case AfterCaptureAction::openEditor:
        return PostCaptureRoute::editor();
    case AfterCaptureAction::nothing:
        return PostCaptureRoute::nothing();
    }
    // Reached only by a value outside the enum.
    return PostCaptureRoute::nothing();
}

} // namespace

std::optional<PostCaptureRoute> PostCaptureRoute::resolve(CaptureFollowUp followUp, AfterCaptureAction afterCapture)
{
    switch (followUp) {
    case CaptureFollowUp::standard:
        return routeAfterCapture(afterCapture);
    case CaptureFollowUp::pin:
        return pin();
    case CaptureFollowUp::recognizeText:
        // No route at all, unlike nothing(), which is a route; callers must handle the empty
        // result.
        return std::nullopt;
    case CaptureFollowUp::copy:
    case CaptureFollowUp::save:
        // Copying or saving is already expressed by storage(), so nothing more is shown.
        return nothing();
    case CaptureFollowUp::annotate:
        return editor();
    }
    return std::nullopt;
}

CaptureStorage PostCaptureRoute::storage(CaptureFollowUp followUp, bool copy, bool save)
{
    switch (followUp) {
    case CaptureFollowUp::copy:
        return {true, false};
    case CaptureFollowUp::save:
        // The request replaces both settings: with copy on and save off, a save request still
        // gives {false, true}.
        return {false, true};
    default:
        return {copy, save};
    }
}

QString PostCaptureRoute::caseName() const
{
    return rawValue(m_kind);
}

} // namespace tarnwick
