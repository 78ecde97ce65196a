#pragma once

#include <QtGlobal>

namespace tarnwick {

// The user's edit of a recording: the range kept, in seconds from the movie's start, and
// what happens to its sound.
struct VideoEdit {
    // The largest gain the video editor offers; the export applies any gain it is given.
    static constexpr double maxGain = 2.5;

    double start = 0;
    double end = 0;
    double gain = 1;  // factor on every sound sample; 1 leaves the sound as it is
    bool includesAudio = true;

    friend bool operator==(const VideoEdit&, const VideoEdit&) = default;
};

inline size_t qHash(const VideoEdit& edit, size_t seed = 0)
{
    return qHashMulti(seed, edit.start, edit.end, edit.gain, edit.includesAudio);
}

} // namespace tarnwick
