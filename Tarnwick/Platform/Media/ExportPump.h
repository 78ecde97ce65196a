#pragma once

#include "Tarnwick/Platform/Media/ExportWriter.h"
#include "Tarnwick/Platform/Media/MovieSource.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace tarnwick {

class SerialQueue;

// Moves the samples of one track of the kept range from a reader of its own into the
// export's writer, on a queue of its own. Ended exactly once: at the end of the track, when
// a sample could not be made or written, or when aborted.
class ExportPump {
public:
    struct Range {
        double start = 0;  // seconds
        double end = 0;
    };

    virtual ~ExportPump() = default;
    ExportPump(const ExportPump&) = delete;
    ExportPump& operator=(const ExportPump&) = delete;

    // Moves the samples on `queue` and calls `ended` there once it is done.
    void run(SerialQueue& queue, std::function<void()> ended);
    // From any thread: the pump stops at its next sample and counts as failed.
    void abort();
    // A sample could not be made or written, or the pump was aborted.
    bool failed() const { return m_failed; }
    // Why reading the source failed, when it did.
    std::optional<CaptureError> readerFailure() const;

protected:
    ExportPump(MovieSource source, ExportWriter& writer, Range range);

    // Moves the next sample; false once the track has ended (flushed) or failed.
    virtual bool step() = 0;
    // The next packet of `stream`; false at the end of the source or when reading failed.
    bool read(AVPacket* packet, int stream);
    // Gives the decoder the next packet of `stream`, or the end of the source once there is none.
    void feed(AVCodecContext* decoder, AVPacket* packet, int stream);
    // Always false, for `return failAppend();`.
    bool failAppend()
    {
        m_failed = true;
        return false;
    }
    bool write(AVPacket* packet, AVRational timeBase);
    // A picture, with times from the range's start: each is written once the next one comes,
    // and the last one when the track ends, lasting until the range's end. However long a
    // picture was shown in the source (a still screen keeps one up for seconds), none lasts
    // past the end.
    bool writePicture(AVPacket* packet, AVRational timeBase);

    MovieSource m_source;
    ExportWriter& m_writer;
    const Range m_range;

private:
    bool endPictures();
    void endByRangeEnd(AVPacket& picture, AVRational timeBase, bool last) const;

    Libav::Packet m_heldPicture;
    AVRational m_pictureTimeBase{1, 1};
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    std::optional<CaptureError> m_readerFailure;
};

} // namespace tarnwick
