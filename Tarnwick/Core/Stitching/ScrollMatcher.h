#pragma once

#include "Tarnwick/Core/Stitching/FrameRows.h"

#include <QString>

#include <limits>
#include <optional>
#include <variant>

namespace tarnwick {

// How a later frame b relates to an earlier frame a.
struct ScrollMatch {
    // Row k of b shows row k + rows of a (rows >= 1).
    struct Moved {
        int rows = 0;
        friend bool operator==(const Moved&, const Moved&) = default;
    };
    // Same content in the same place.
    struct Unchanged {
        friend bool operator==(const Unchanged&, const Unchanged&) = default;
    };
    // b cannot be placed against a.
    struct Lost {
        friend bool operator==(const Lost&, const Lost&) = default;
    };
    // b matches a moved, but not where it counts: the rows above its new rows differ, or it
    // shows some rows of a both moved and unmoved. It was read in the middle of a repaint and
    // must not be placed at all.
    struct Torn {
        friend bool operator==(const Torn&, const Torn&) = default;
    };

    std::variant<Moved, Unchanged, Lost, Torn> value;

    QString caseName() const;

    friend bool operator==(const ScrollMatch&, const ScrollMatch&) = default;
};

size_t qHash(const ScrollMatch& match, size_t seed = 0);

// Places one frame's fingerprint against another's. The band compared is rows
// top ..< height - bottom; rows below it (a fixed footer) never take part.
namespace ScrollMatcher {

// The best shift a search found.
struct Guess {
    int shift = 0;
    // Mean gray difference per cell; infinite when nothing qualified.
    float cost = std::numeric_limits<float>::infinity();
    // Rows that entered the winning cost.
    int compared = 0;

    friend bool operator==(const Guess&, const Guess&) = default;
};

struct Edges {
    int top = 0;
    int bottom = 0;
    friend bool operator==(const Edges&, const Edges&) = default;
};

// Rows at the top and at the bottom that are the same in both frames (a fixed header and footer).
Edges staticEdges(const FrameRows& a, const FrameRows& b);

// Rows at the top and at the bottom that are exactly the same in both frames.
Edges identicalEdges(const FrameRows& a, const FrameRows& b);

// Whether the band of b has enough rows with detail that also differ from the row above for a
// shift to show: rows that all look alike (the edge of a window running down an empty area)
// show none.
bool canShow(const FrameRows& b, int top, int bottom);

// Rows whose bytes differ in a and b, at the same place.
int changedRows(const FrameRows& a, const FrameRows& b);

// Whether b shows the page of a at rest with something moving on it (a spinner, a video): of
// its detailed rows that differ from the row above, most are exactly as a showed them.
bool restsBesideAChange(const FrameRows& a, const FrameRows& b, int top, int bottom);

// a is the earlier frame; swap the arguments to look for upward scrolling. Rows that differ
// only a little in place leave b unchanged; with changedRowsAllowed, only while fewer than that
// many rows of the band differ at all (a caret, not lines whose numbers all changed).
ScrollMatch match(const FrameRows& a, const FrameRows& b, int top, int bottom,
                  std::optional<int> changedRowsAllowed = std::nullopt);

// Whether b, shift rows further down the page than a (shift >= 1), shows a strip of a that
// the application had not repainted yet: rows unmoved, several of which b also shows moved.
bool showsUnpaintedStrip(const FrameRows& a, const FrameRows& b, int top, int bottom, int shift);

// The shift search alone, without the checks of match (for diagnostics).
Guess best(const FrameRows& a, const FrameRows& b, int top, int bottom);

size_t qHash(const Guess& guess, size_t seed = 0);
size_t qHash(const Edges& edges, size_t seed = 0);

} // namespace ScrollMatcher

} // namespace tarnwick
