/*
 * Names and hashes capture errors through the index of the payload variant, and ties the number of
 * payload types to the number of named kinds at compile time.
 */
#include "Tarnwick/Core/Captures/CaptureError.h"

namespace tarnwick {

// Compares counts only: two alternatives swapped in Payload but not in Kind still compile, and
// kind() then names the wrong case.
static_assert(std::variant_size_v<CaptureError::Payload> == EnumTraits<CaptureError::Kind>::cases.size());

QString CaptureError::caseName() const
{
    return rawValue(kind());
}

size_t qHash(const CaptureError& error, size_t seed)
{
    // The index goes in first, so a WriteFailed and a CaptureFailed with the same description
    // start from different seeds. The leading :: is needed because the qHash overloads of this
    // namespace hide Qt's for plain integers.
    seed = ::qHash(error.payload().index(), seed);
    if (const auto* write = error.as<CaptureError::WriteFailed>())
        return qHash(write->description, seed);
    if (const auto* capture = error.as<CaptureError::CaptureFailed>())
        return qHash(capture->description, seed);
    return seed;
}

} // namespace tarnwick
