#pragma once

#include <QString>

#include <variant>

namespace tarnwick {

// What a running recording tells its owner, from the recording's own threads.
struct RecordingEvent {
    // The microphone's peak level, 0 to 1; at most ten times per second of sound, also
    // while paused.
    struct MicrophoneLevel {
        float level = 0;
        friend bool operator==(const MicrophoneLevel&, const MicrophoneLevel&) = default;
    };
    // Capture stopped by itself, or the movie could not be made or written.
    struct Interrupted {
        QString reason;
        friend bool operator==(const Interrupted&, const Interrupted&) = default;
    };
    // The movie file was begun at the first frame, and again after each restart.
    struct Started {
        friend bool operator==(const Started&, const Started&) = default;
    };

    // A sound track the settings asked for is left out: its source could not be opened when
    // the recording started. The recording goes on without it.
    struct SoundUnavailable {
        enum class Source { system, microphone };
        Source source = Source::system;
        QString reason;
        friend bool operator==(const SoundUnavailable&, const SoundUnavailable&) = default;
    };

    std::variant<MicrophoneLevel, Interrupted, Started, SoundUnavailable> value;

    QString caseName() const;

    friend bool operator==(const RecordingEvent&, const RecordingEvent&) = default;
};

} // namespace tarnwick
