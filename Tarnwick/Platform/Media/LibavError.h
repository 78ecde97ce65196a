#pragma once

#include <QString>

namespace tarnwick {

// FFmpeg's text for its error code, after what failed: "Writing the movie: No space left on device".
QString libavError(const char* what, int code);

} // namespace tarnwick
