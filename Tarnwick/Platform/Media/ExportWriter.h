#pragma once

#include "Tarnwick/Platform/Media/LibavHandles.h"
#include "Tarnwick/Platform/Media/MovieRewrap.h"
#include "Tarnwick/Platform/Result.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick {

// The one movie an export writes; its tracks are fed from several threads at once. Tracks
// are added before start(); write() may then come from any thread. The first failure of a
// write is kept, and every later write is refused.
class ExportWriter {
public:
    static CaptureResult<std::unique_ptr<ExportWriter>> create(const QString& path, MovieRewrap::Container container);

    // A new track; null when memory ran out.
    AVStream* addStream();
    // Whether encoders must put their parameters in the track's header.
    bool needsGlobalHeader() const { return m_output->oformat->flags & AVFMT_GLOBALHEADER; }
    std::optional<CaptureError> start();
    // `packet` is in `timeBase`; it is taken over.
    bool write(AVPacket* packet, AVRational timeBase);
    std::optional<CaptureError> failure() const;
    std::optional<CaptureError> finish();

private:
    ExportWriter(Libav::Output output, QString path);

    Libav::Output m_output;
    const QString m_path;
    mutable std::mutex m_mutex;
    std::optional<CaptureError> m_failure;
};

} // namespace tarnwick
