#pragma once

#include <QImage>

#include <optional>
#include <vector>

namespace tarnwick {

// The columns of a scrolling capture that an element fixed to the screen covers (a side bar
// of links): they stay the same from one frame to the next while the page beside them moves.
// A whole-page picture shows such an element once, where the first screen shows it, and the
// page's background below it; rows added later must not repeat it.
class FixedColumns {
public:
    // What a column did in the frames compared.
    enum class Kind : char {
        moved,
        // Stayed, with detail down the compared rows.
        detailed,
        // Stayed, one colour down the compared rows (the element's padding, a line of it, or
        // an empty margin beside it).
        plain,
        // Stayed, but is no part of an element: a thin line of one colour at the side of the
        // area (the edge of the window), or content that repeats with the shift.
        edge,
    };

    // Neighbouring columns that stayed, with detail in some of them, and what the frame that
    // found them showed there: where a later row shows the same at the same place on the
    // screen, it shows the element. On the side facing the page it ends one plain stretch (and
    // thin lines) after its last column with detail: beyond lies the page, whose margin or a
    // box that filled the frames compared can look fixed too.
    struct Run {
        int x = 0;
        std::vector<Kind> kinds;
        // Standard bitmap, kinds.size() wide and as high as the frames.
        QImage element;

        int end() const { return x + int(kinds.size()); }
        friend bool operator==(const Run&, const Run&) = default;
    };

    FixedColumns() = default;

    // Compares later with earlier, which shows the page shift rows higher (shift >= 1), over
    // rows top ..< height - bottom - shift of later. Nothing when that cannot tell: frames of
    // other sizes, too few rows to compare.
    static std::optional<FixedColumns> find(const QImage& earlier, const QImage& later, int shift, int top,
                                            int bottom);

    // What this pair of frames found, and next, a later pair: a column is fixed while no pair
    // saw it move, and has detail once one pair saw it (a pair that overlaps little compares
    // only the top of a side bar).
    FixedColumns followedBy(const FixedColumns& next) const;

    bool isEmpty() const { return m_runs.empty(); }
    const std::vector<Run>& runs() const { return m_runs; }
    // The page's background, in the standard bitmap format: the most common colour of the
    // plain columns outside the runs (the margins beside the page's content), else of the
    // columns right beside the runs.
    std::optional<quint32> background() const { return m_background; }

    // Where rows of a strip come from: count rows from strip row stripRow on, which are tall
    // rows tallRow ..< tallRow + count and were shown at screen rows screenRow ..< screenRow +
    // count of their frame.
    struct Rows {
        int stripRow = 0;
        int count = 0;
        int tallRow = 0;
        int screenRow = 0;
    };

    // Covers the runs in those rows of strip: tall rows 0 ..< shownRows, which the first screen
    // showed, take first's pixels; the rows below, where they show the element, the page's
    // background. The strip ends up a standard bitmap.
    void cover(QImage& strip, Rows rows, const QImage& first, int shownRows) const;

    friend bool operator==(const FixedColumns&, const FixedColumns&) = default;

private:
    FixedColumns(std::vector<Kind> columns, std::vector<quint32> colours, const QImage& later);
    static std::optional<quint32> commonestPlain(const FixedColumns& fixed);

    std::vector<Kind> m_columns;
    // The colour of each plain column, in the format of the frames compared.
    std::vector<quint32> m_colours;
    std::vector<Run> m_runs;
    std::optional<quint32> m_background;
};

} // namespace tarnwick
