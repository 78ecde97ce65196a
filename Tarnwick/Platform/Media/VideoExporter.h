#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Platform/Media/VideoEdit.h"
#include "Tarnwick/Platform/Media/VideoEncoding.h"

#include <QString>

#include <chrono>
#include <optional>

namespace tarnwick {

// Writes an edited copy of a movie: the kept range, its video re-encoded or copied, its sound
// re-encoded with the gain or left out. Each track is moved by a pump of its own, on a queue
// of its own, into one writer; a watch looks every 100 ms for a failed reader or writer and
// then stops every pump. Blocks: call it from a worker thread. Keeps no state.
class VideoExporter {
public:
    enum class FileType { mpeg4, quickTimeMovie };

    static constexpr auto queueLabel = "com.fenwold.quillmere.export";
    static constexpr std::chrono::milliseconds watchInterval{100};
    // The shortest range an export writes.
    static constexpr double minimumRange = 0.1;

    struct Range {
        double start = 0;
        double end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    // The edit's range held inside the movie: the start within 0 and the length, the end at
    // least minimumRange after it and at most the length. Nothing when no range of that
    // length fits (a start at or past the end).
    static std::optional<Range> keptRange(double duration, const VideoEdit& edit);

    // MPEG-4 for ".mp4" in any case, a QuickTime movie for anything else.
    static FileType fileType(const QString& destination);

    // Any file at the destination is replaced. A movie without video, or a range too short,
    // fails before anything is removed or written.
    static std::optional<CaptureError> exportMovie(const QString& source, const QString& destination,
                                                   const VideoEdit& edit, const VideoEncoding& encoding,
                                                   FileType fileType);
};

} // namespace tarnwick
