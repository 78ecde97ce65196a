#pragma once

#include "Tarnwick/Editor/Session/EditorSession.h"

#include <algorithm>

namespace tarnwick {

// A distance the user judges on screen, k screen points, in picture pixels at the session's
// scale and zoom: tolerances stay the same size on screen whatever the zoom.
inline double screenDistance(const EditorSession& session, double points)
{
    return points * session.scale() / std::max(session.magnification(), 0.01);
}

} // namespace tarnwick
