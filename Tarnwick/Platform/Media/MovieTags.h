#pragma once

struct AVFormatContext;
struct AVStream;

namespace tarnwick::MovieTags {

// Sets the sample entry names that players elsewhere expect, before the header is written:
// HEVC as "hvc1" (parameter sets in the sample description), which QuickTime and Apple's
// players require; FFmpeg's own choice, "hev1", they refuse to play.
void forPlayers(AVFormatContext& movie);

// Gives a track copied or re-encoded from `source` the source's name and whether players pick
// it: a recording's "Microphone" and "Computer sound" stay told apart in every copy.
void describeLike(const AVStream& source, AVStream& copy);

} // namespace tarnwick::MovieTags
