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
    // Which columns of the squeezed frame the cells cover: the central band (10 % ..< 86 % of
    // the width, leaving out side bars and scroll bars), or all of them.
    enum class Columns { central, all };

    static constexpr int cellsPerRow = 64;
    // Frames are squeezed to this many gray columns before they are fingerprinted.
    static constexpr int reducedWidth = 192;

    int height = 0;
    // FNV-1a of each row's covered gray bytes.
    std::vector<quint64> hashes;
    // The row's covered columns have a gray range above 23.
    std::vector<bool> detailed;
    // cellsPerRow mean gray values per row (row-major), smoothed vertically.
    std::vector<float> profile;
    // Mean of each row's smoothed cells.
    std::vector<float> means;

    // The central band of the whole frame; nothing for an image of fewer than 3 rows or one
    // that cannot be read.
    static std::optional<FrameRows> fromImage(const QImage& image);
    // Row-major 8-bit gray values, width bytes per row. A buffer too short for the size
    // given, or a width below 1, gives the empty fingerprint.
    static FrameRows fromPixels(std::span<const std::uint8_t> pixels, int width, int height,
                                Columns columns = Columns::central);

    const float* profileRow(int row) const { return profile.data() + qsizetype(row) * cellsPerRow; }

    friend bool operator==(const FrameRows&, const FrameRows&) = default;
};

size_t qHash(const FrameRows& rows, size_t seed = 0);

// Source columns x ..< x + width of a frame.
struct ColumnSpan {
    int x = 0;
    int width = 0;
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// Two fingerprints of a frame. The central band of the whole frame places most pages; the
// other covers all columns of the span where the content lies, squeezed no more than that
// span needs (and averaged where it is squeezed), so that short lines near a side (numbers at
// the left edge of a wide terminal) still tell apart.
struct FramePrints {
    FrameRows central;
    // The content's span squeezed, reducedWidth gray bytes per row; fingerprinted only when
    // the central band cannot place the frame.
    std::vector<std::uint8_t> contentGray;
    std::optional<FrameRows> contentRows;

    // The fingerprint of all columns of the content's span.
    const FrameRows& all();

    // A content span that does not lie inside the frame stands for the whole width.
    static std::optional<FramePrints> fromImage(const QImage& image, ColumnSpan content);
    // The columns in which the frame's rows keep changing from one row to the next (lines of
    // text, pictures), with a small margin; the whole width when there are none or when they
    // take most of it.
    static ColumnSpan contentColumns(const QImage& image);

    // Whether the content's fingerprint was made yet does not count.
    friend bool operator==(const FramePrints& a, const FramePrints& b)
    {
        return a.central == b.central && a.contentGray == b.contentGray;
    }
};

} // namespace tarnwick
