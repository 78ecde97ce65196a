#pragma once

#include "KestrinKit/KestrinDiagnostics/OperationCancelled.h"
#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

namespace tarnwick {

// What the application does with movie files: which files are movies, a still of one, its
// size and length, rewrapping it without re-encoding, and an animated GIF of it. Everything
// but fileExtensions() blocks: call it from a worker thread. A movie is read as QuickTime or
// MPEG-4 from its own file only (MovieSource), whatever its name or its bytes claim.
struct VideoFiles {
    // The extensions, in lower case, of the files the application treats as movies.
    static const QSet<QString>& fileExtensions()
    {
        static const QSet<QString> extensions {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
        return extensions;
    }

    // The picture shown at 0.1 s (the last one of a shorter movie), turned as the movie is
    // shown, at most maxPixels on each side; nothing when no picture can be made.
    static std::optional<QImage> thumbnail(const QString& movie, int maxPixels);
    // The first video track's size as shown (a quarter turn swaps the sides).
    static std::optional<QSize> pixelSize(const QString& movie);
    // Seconds; nothing when the movie cannot be read or gives no length.
    static std::optional<double> duration(const QString& movie);

    // The movie's video and sound, as they are stored, in an MPEG-4 file at `destination`
    // (replaced when there is one). A failure leaves no file there; a copy that cannot be
    // read back (length, size, a picture) is a failure.
    static std::optional<CaptureError> repackage(const QString& source, const QString& destination);
    // What can still be read of a movie cut off by a crash: its complete samples, up to the
    // last complete fragment, in a new file whose container follows its extension. Fails
    // when not one picture can be read, or when the copy cannot be read back as repackage()
    // checks it; the source is never changed.
    static std::optional<CaptureError> recover(const QString& source, const QString& destination);

    // An endlessly looping GIF of the movie at the quality's frame rate and size (see
    // GifTiming). A failed or cancelled export leaves no file at `gif`; a movie without a
    // length fails before the file is made.
    using GifFailure = std::variant<kestrin::OperationCancelled, CaptureError>;
    static std::optional<GifFailure> exportGIF(const QString& movie, const QString& gif,
                                               RecordingSettings::GIFQuality quality,
                                               const CancellationToken& cancel = CancellationToken());
};

} // namespace tarnwick
