#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Platform/Media/LibavHandles.h"
#include "Tarnwick/Platform/Result.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// A movie file opened for reading, with what its header tells: its tracks, length, frame
// size and the turn it is shown with. Each reader of a movie opens its own.
class MovieSource {
public:
    // How much is read before the movie is handed over.
    enum class Probe {
        // The header and, by decoding its first samples, what it leaves out: for writers that
        // copy the tracks' descriptions.
        samples,
        // The header alone when it names each track's codec and size: enough for decoders,
        // which learn the rest from the samples. Much quicker for the first picture.
        header,
    };

    // Every movie read from the disk is opened here: as QuickTime or MPEG-4, from the file
    // itself only. Anything else ("Not a QuickTime or MPEG-4 movie") is refused.
    static CaptureResult<MovieSource> open(const QString& path, Probe probe = Probe::samples);

    AVFormatContext* context() const { return m_context.get(); }
    // The first video track; nothing when the movie has none.
    std::optional<int> videoStream() const { return m_video; }
    std::vector<int> audioStreams() const;
    // From now on only this track's packets are read; the others are skipped in the file.
    // False when the movie has no such track.
    bool readOnly(int stream) const;
    // Seconds; nothing when the movie does not say or says something that is no number.
    std::optional<double> duration() const;
    // The video's stored size, before the turn.
    QSize naturalSize() const;
    // The clockwise turn the video is shown with: 0, 90, 180 or 270 degrees.
    int rotation() const;
    // The natural size under the turn.
    QSize displaySize() const;
    // Frames per second as the track declares them; 0 when unknown.
    double nominalFrameRate() const;
    // The display matrix (nine 32-bit numbers), when the track has one.
    const uint8_t* displayMatrix() const;

private:
    explicit MovieSource(Libav::Input context, std::optional<int> video);

    Libav::Input m_context;
    std::optional<int> m_video;
};

// A failure of FFmpeg as a CaptureError: a full disk and a refused write by name, anything
// else with FFmpeg's text after what failed.
CaptureError mediaError(const char* what, int code);

} // namespace tarnwick
