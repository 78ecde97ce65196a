/*
 * Holds the choice between encoding video anew and copying it, as a variant in which only the
 * first alternative carries settings. Code asks asCompressed() for those settings and takes null
 * to mean a copy.
 */
#pragma once

#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include <QString>

#include <variant>

namespace tarnwick {

// How an edited movie's video is written: re-encoded, or its samples copied as they are.
struct VideoEncoding {
    struct Compressed {
        RecordingSettings::Codec codec = RecordingSettings::Codec::h264;
        int maxHeight = 0;  // 0: no limit
        RecordingSettings::Quality quality = RecordingSettings::Quality::standard;
        friend bool operator==(const Compressed&, const Compressed&) = default;
    };
    struct Original {
        friend bool operator==(const Original&, const Original&) = default;
    };

    // Compressed comes first in the variant and would be the default without this initializer.
    std::variant<Compressed, Original> value = Original{};

    static VideoEncoding compressed(RecordingSettings::Codec codec, int maxHeight, RecordingSettings::Quality quality)
    {
        return {Compressed{codec, maxHeight, quality}};
    }
    static VideoEncoding original() { return {Original{}}; }

    // Points into this object, so it is valid only while the object lives and its value is not
    // reassigned.
    const Compressed* asCompressed() const { return std::get_if<Compressed>(&value); }
    QString caseName() const { return asCompressed() ? QStringLiteral("compressed") : QStringLiteral("original"); }

    friend bool operator==(const VideoEncoding&, const VideoEncoding&) = default;
};

} // namespace tarnwick
