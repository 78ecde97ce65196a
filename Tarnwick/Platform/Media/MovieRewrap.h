#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"

#include <QString>

#include <optional>

namespace tarnwick {

// Copies a movie's video and sound tracks, sample by sample without re-encoding, into a new
// file. Only complete samples are copied: the part of a movie cut off mid-fragment is left
// behind. A failure leaves no file at the destination.
namespace MovieRewrap {

enum class Container { mp4, quickTime };

// QuickTime for ".mov", MPEG-4 for anything else; case is ignored.
Container containerFor(const QString& path);
// The muxer's name.
const char* muxerName(Container container);

std::optional<CaptureError> run(const QString& source, const QString& destination, Container container);

} // namespace MovieRewrap

} // namespace tarnwick
