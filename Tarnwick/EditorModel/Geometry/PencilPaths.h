#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// Ink of the hand-drawn line style: a filled outline around a stroke whose width swells
// slowly and trembles a little, open with round ends or closed into a ring round a
// rectangle or an ellipse. Every random choice is drawn from the generator passed in, in a
// fixed order, so a seed always gives the same ink.
struct PencilPaths {
    PencilPaths() = delete;

    // A point of a stroke's centre line with the unit normal at right angles to the travel.
    struct Sample {
        Point point;
        Point normal;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // The half widths of the ink on either side along the arc length.
    struct InkWidth {
        std::array<double, 4> periods{};
        std::array<double, 4> phases{};
        double width = 0;
        double tremble = 0;

        // Six draws: two period scales, then four phases.
        InkWidth(double width, double tremble, SeededRandom& random);
        // (outer, inner) at arc length s.
        std::pair<double, double> halves(double s) const;
        // The periods fitted so that each runs a whole number of times round a loop of the length.
        InkWidth fit(double length) const;
    };

    struct Edges {
        std::vector<Point> outer;
        std::vector<Point> inner;
    };

    static Edges edges(const std::vector<Sample>& samples, const InkWidth& width);
    // The filled outline of an open stroke, in chunks of 40 samples; none below 4 samples
    // (and then nothing is drawn from the generator).
    static std::optional<VectorPath> ink(const std::vector<Sample>& samples, double width, double tremble,
                                         SeededRandom& random);

    // Closed centre lines round a rectangle (slightly irregular rounded corners, starting a
    // quarter along the top side) and round the inscribed ellipse.
    static std::vector<Sample> rectangleLine(const Rect& rect, double width, SeededRandom& random);
    static std::vector<Sample> ellipseLine(const Rect& rect, double width, SeededRandom& random);
    // Radii of the corners top-right, bottom-right, bottom-left, top-left.
    static std::vector<Sample> perimeter(const Rect& rect, const std::array<double, 4>& radii);
    // The samples moved along their normals by a gentle wobble that closes up round the loop;
    // three draws even for an empty list.
    static std::vector<Sample> drawn(const std::vector<Sample>& samples, double shorter, double width,
                                     SeededRandom& random);
    static double length(const std::vector<Sample>& samples, bool closed);
    // The ring between the two edges of a closed line; none below 4 samples.
    static std::optional<VectorPath> closedInk(const std::vector<Sample>& samples, double width,
                                               SeededRandom& random);
};

} // namespace tarnwick
