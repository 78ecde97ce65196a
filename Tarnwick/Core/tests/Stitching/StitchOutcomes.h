/*
 * Pairs with Stitcher::add in the tests: ready-made outcomes to compare its result with, and a
 * pixel check for the stitched image.
 */
#pragma once

// The outcomes the stitcher tests expect, and the check of a stitched picture.

#include "Tarnwick/Core/Stitching/Stitcher.h"
#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace tarnwick::testing {

using Outcome = Stitcher::Outcome;
inline const Outcome first{Outcome::First{}};
inline const Outcome unchanged{Outcome::Unchanged{}};
inline const Outcome revisited{Outcome::Revisited{}};
inline const Outcome lost{Outcome::Lost{}};
inline const Outcome full{Outcome::Full{}};

inline Outcome added(int rows)
{
    return {Outcome::Added{rows}};
}

inline void expectImage(const std::optional<QImage>& actual, const QImage& expected)
{
    // A failed ASSERT returns from this helper only, so an empty optional is never dereferenced
    // below, but the calling test runs on.
    ASSERT_TRUE(actual);
    ASSERT_EQ(actual->size(), expected.size());
    EXPECT_EQ(ScrollPage::firstDifferentRow(*actual, expected), std::nullopt);
}

} // namespace tarnwick::testing
