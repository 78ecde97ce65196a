#pragma once

#include "Tarnwick/Core/Stitching/FixedColumns.h"
#include "Tarnwick/Core/Stitching/FrameRows.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

namespace tarnwick {

// Builds the tall image of a scrolling capture from frames of one screen area while the page
// scrolls down. Tall-image rows count from the first frame's top row (row 0) downward. A band
// at the bottom of every frame (a fixed footer, at least 12 % of the frame) is held back and
// only ever shown from the latest frame that added rows, so a footer appears once, at the bottom.
// Columns that stay while the page beside them moves (a fixed side bar) are shown as the first
// frame shows them, and below that as the page's background, so the side bar appears once too.
//
// The composition is kept as strips of rows and only drawn into one image when asked for.
class Stitcher {
public:
    // Rows lowerBound ..< upperBound.
    struct RowRange {
        int lowerBound = 0;
        int upperBound = 0;

        int count() const { return std::max(upperBound - lowerBound, 0); }
        bool isEmpty() const { return upperBound <= lowerBound; }
        friend bool operator==(const RowRange&, const RowRange&) = default;
    };

    // A remembered frame: its fingerprints and the tall-image row of its top row.
    struct Placed {
        FramePrints prints;
        int top = 0;
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    // The rows of an image that belong to the composition.
    struct Slice {
        QImage image;
        RowRange rows;
        friend bool operator==(const Slice&, const Slice&) = default;
    };

    // What one add did.
    struct Outcome {
        // The composition grew by rows pixel rows.
        struct Added {
            int rows = 0;
            friend bool operator==(const Added&, const Added&) = default;
        };
        // The first frame; it starts the composition.
        struct First {
            friend bool operator==(const First&, const First&) = default;
        };
        // The same as the most recently remembered frame.
        struct Unchanged {
            friend bool operator==(const Unchanged&, const Unchanged&) = default;
        };
        // An older remembered frame, or placed but adding nothing below the composition.
        struct Revisited {
            friend bool operator==(const Revisited&, const Revisited&) = default;
        };
        // Cannot be placed (no fingerprint, other size, no remembered frame matches, read in
        // the middle of a repaint) or its rows could not be copied.
        struct Lost {
            friend bool operator==(const Lost&, const Lost&) = default;
        };
        // Placed, but its rows would take the composition past the maximum height.
        struct Full {
            friend bool operator==(const Full&, const Full&) = default;
        };

        std::variant<Added, First, Unchanged, Revisited, Lost, Full> value;

        QString caseName() const;

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    static constexpr int rememberedFrames = 6;
    // A strip is merged into the one before it while that one spans at most this many rows.
    static constexpr int mergedSliceRows = 255;

    explicit Stitcher(int maxHeight);

    bool isEmpty() const { return !m_first; }
    int height() const { return m_height; }
    int maxHeight() const { return m_maxHeight; }
    const std::optional<QImage>& lowestFrame() const { return m_lowest; }

    Outcome add(const QImage& image);

    // The composition at full size, mirrored top to bottom when upsideDown.
    std::optional<QImage> image(bool upsideDown) const;
    // The composition scaled to a width.
    std::optional<QImage> preview(int width, bool upsideDown) const;
    // One line on how a frame compares with the newest remembered frame.
    QString explain(const QImage& image) const;

    // The rows held back at the bottom of every frame.
    int held() const;
    std::optional<int> footer() const { return m_footer; }
    // The columns found fixed when the latest frame added rows.
    const FixedColumns& fixedColumns() const { return m_fixed; }
    const std::vector<Placed>& recent() const { return m_recent; }
    const std::vector<Slice>& slices() const { return m_slices; }
    // The composition from top to bottom: the first frame above its held band, the strips,
    // then the lowest frame's held band.
    std::vector<Slice> parts() const;

    // Rows of an image in the standard bitmap format; nothing for an empty range.
    static std::optional<QImage> copy(const QImage& image, RowRange rows);

private:
    Outcome accept(const QImage& image, FramePrints prints, int top, int staticTop);
    std::optional<QImage> newRows(const QImage& image, int top, int grow, int staticTop) const;
    void append(const QImage& slice);
    // The rows of the first frame above its footer: the first screen of the page.
    int firstScreenRows() const;

    int m_maxHeight = 0;
    // Where the first frame's content lies; every frame's second fingerprint covers it.
    ColumnSpan m_content;
    std::optional<QImage> m_first;
    std::optional<QImage> m_lowest;
    // The tall-image row of the lowest frame's top.
    int m_lowestTop = 0;
    FixedColumns m_fixed;
    std::vector<Placed> m_recent;
    std::optional<int> m_footer;
    std::vector<Slice> m_slices;
    int m_height = 0;
};

size_t qHash(const Stitcher::Outcome& outcome, size_t seed = 0);

} // namespace tarnwick
