#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QString>

namespace tarnwick {

// The movie choices shared by RecordingSettings and the video editor's VideoSaveSettings.
// They live outside RecordingSettings only because it embeds VideoSaveSettings; use them
// as RecordingSettings::FileFormat, ::Codec and ::Quality.

// The raw value is the file extension.
enum class RecordingFileFormat { mp4, mov };

enum class RecordingCodec { h264, hevc };

enum class RecordingQuality { standard, high, maximum };

template <>
struct EnumTraits<RecordingFileFormat> {
    static constexpr std::array cases{
        std::pair{RecordingFileFormat::mp4, std::string_view("mp4")},
        std::pair{RecordingFileFormat::mov, std::string_view("mov")},
    };
};

template <>
struct EnumTraits<RecordingCodec> {
    static constexpr std::array cases{
        std::pair{RecordingCodec::h264, std::string_view("h264")},
        std::pair{RecordingCodec::hevc, std::string_view("hevc")},
    };
};

template <>
struct EnumTraits<RecordingQuality> {
    static constexpr std::array cases{
        std::pair{RecordingQuality::standard, std::string_view("standard")},
        std::pair{RecordingQuality::high, std::string_view("high")},
        std::pair{RecordingQuality::maximum, std::string_view("maximum")},
    };
};

inline QString fileExtension(RecordingFileFormat format)
{
    return rawValue(format);
}

// Bits spent per pixel and frame; the bit rate is derived from it.
constexpr double bitsPerPixel(RecordingQuality quality)
{
    switch (quality) {
    case RecordingQuality::standard:
        return 0.08;
    case RecordingQuality::high:
        return 0.15;
    case RecordingQuality::maximum:
        return 0.3;
    }
    return 0.15;
}

} // namespace tarnwick
