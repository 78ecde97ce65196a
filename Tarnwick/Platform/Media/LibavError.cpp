/*
 * Builds an error message from the caller's words and av_strerror(), which also words codes it
 * does not know.
 */
#include "Tarnwick/Platform/Media/LibavError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace tarnwick {

QString libavError(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(text);
}

} // namespace tarnwick
