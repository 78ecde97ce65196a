#pragma once

struct AVFormatContext;

namespace tarnwick::MovieTags {

// Sets the sample entry names that players elsewhere expect, before the header is written:
// HEVC as "hvc1" (parameter sets in the sample description), which QuickTime and Apple's
// players require; FFmpeg's own choice, "hev1", they refuse to play.
void forPlayers(AVFormatContext& movie);

} // namespace tarnwick::MovieTags
