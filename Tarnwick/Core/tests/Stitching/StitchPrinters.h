/*
 * GoogleTest finds these printers by argument-dependent lookup when a comparison fails, so each
 * must stay in the namespace of the type it prints.
 */
#pragma once

// Readable failure messages for the scroll matching and stitching values.

#include "Tarnwick/Core/Stitching/ScrollMatcher.h"
#include "Tarnwick/Core/Stitching/Stitcher.h"

#include <ostream>

namespace tarnwick {

inline void PrintTo(const ScrollMatch& match, std::ostream* os)
{
    *os << match.caseName().toStdString();
    // The pointer is null for the other cases, which print as the bare case name; a move of 60
    // rows ends in (60).
    if (const auto* moved = std::get_if<ScrollMatch::Moved>(&match.value))
        *os << "(" << moved->rows << ")";
}

inline void PrintTo(const Stitcher::Outcome& outcome, std::ostream* os)
{
    *os << outcome.caseName().toStdString();
    if (const auto* added = std::get_if<Stitcher::Outcome::Added>(&outcome.value))
        *os << "(" << added->rows << ")";
}

namespace ScrollMatcher {
inline void PrintTo(const Guess& guess, std::ostream* os)
{
    *os << "Guess(shift " << guess.shift << ", cost " << guess.cost << ", compared " << guess.compared << ")";
}
} // namespace ScrollMatcher

} // namespace tarnwick
