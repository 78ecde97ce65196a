#pragma once

#include "Tarnwick/Platform/Media/ExportPump.h"

#include <memory>
#include <vector>

namespace tarnwick {

// Copies the samples of one track of the kept range as they are stored: the video without
// compression, and the sound when its volume is unchanged. The copy begins at the key frame
// at or before the range's start, so that its first pictures can be decoded; the pictures
// before the start get negative times, which the muxer hides with an edit list. The picture
// on screen at the start is moved onto it, so that it begins the movie: hidden too, a gap
// before the next picture would move every later picture ahead of the sound. (Every sound
// sample is a key frame: the sound begins with the first sample from the start on.)
class TrackCopyPump final : public ExportPump {
public:
    static CaptureResult<std::unique_ptr<ExportPump>> create(const QString& path, int track, ExportWriter& writer,
                                                             Range range);

private:
    TrackCopyPump(MovieSource source, ExportWriter& writer, Range range, int input, int output);
    bool step() override;
    bool send(AVPacket* packet);
    bool flushLead();
    void showAtStart();

    const int m_input;
    const int m_output;
    const AVRational m_timeBase;
    const int64_t m_start;  // in m_timeBase
    const int64_t m_end;
    const bool m_pictures;
    // From the latest key frame until the range begins.
    std::vector<Libav::Packet> m_lead;
    bool m_started = false;
};

} // namespace tarnwick
