/*
 * Turns a std::error_code into the log's domain-and-code form, with no underlying error.
 */
#include "KestrinKit/KestrinDiagnostics/PlatformError.h"

namespace kestrin {

PlatformError PlatformError::from(const std::error_code& code)
{
    return {QString::fromLatin1(code.category().name()), code.value(), std::nullopt};
}

} // namespace kestrin
