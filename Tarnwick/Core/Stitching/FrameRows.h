#pragma once

#include <QImage>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick {

// A compact per-row fingerprint of one frame of a scrolling capture. Frames are compared
// through these, never pixel by pixel.
struct FrameRows {
    static constexpr int cellsPerRow = 64;
    // Frames are squeezed to this many gray columns before they are fingerprinted.
    static constexpr int reducedWidth = 192;

    int height = 0;
    // FNV-1a of each row's central band of gray bytes.
    std::vector<quint64> hashes;
    // The row's central band has a gray range above 23.
    std::vector<bool> detailed;
    // cellsPerRow mean gray values per row (row-major), smoothed vertically.
    std::vector<float> profile;
    // Mean of each row's smoothed cells.
    std::vector<float> means;

    // Nothing for an image of fewer than 3 rows or one that cannot be read.
    static std::optional<FrameRows> fromImage(const QImage& image);
    // Row-major 8-bit gray values, width bytes per row. A buffer too short for the size
    // given, or a width below 1, gives the empty fingerprint.
    static FrameRows fromPixels(std::span<const std::uint8_t> pixels, int width, int height);

    const float* profileRow(int row) const { return profile.data() + qsizetype(row) * cellsPerRow; }

    friend bool operator==(const FrameRows&, const FrameRows&) = default;
};

size_t qHash(const FrameRows& rows, size_t seed = 0);

} // namespace tarnwick
