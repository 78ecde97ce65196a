/*
 * Checks that SearchFolding ignores case and accents on both sides of a search. The table runs
 * contains() over pairs of text and query, and a separate test looks at the folded text itself.
 */
#include "KestrinKit/KestrinSystem/SearchFolding.h"

#include <gtest/gtest.h>

using namespace kestrin;

struct FoldCase {
    const char* text;
    const char* query;
    bool found;
};

// gtest finds this by the argument type and prints a failed row as its two texts instead of raw
// bytes.
void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << c.text << " / " << c.query;
}

class SearchFoldingCases : public ::testing::TestWithParam<FoldCase> {};

TEST_P(SearchFoldingCases, FindsAcrossCaseAndAccents)
{
    const FoldCase c = GetParam();
    EXPECT_EQ(SearchFolding::contains(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.found)
        << c.text << " / " << c.query;
}

// ёлка contains ЕЛ because ё splits into е and a mark, and the mark is dropped.
INSTANTIATE_TEST_SUITE_P(Table, SearchFoldingCases,
                         ::testing::Values(FoldCase{"Self-Timer", "TIMER", true}, FoldCase{"Café", "cafe", true},
                                           FoldCase{"cafe", "CAFÉ", true}, FoldCase{"Таймер", "таймер", true},
                                           FoldCase{"ёлка", "ЕЛ", true}, FoldCase{"Record Screen", "rec", true},
                                           FoldCase{"Timer", "timers", false}, FoldCase{"Sound", "", true},
                                           FoldCase{"", "a", false}, FoldCase{"Über", "uber", true}));

TEST(SearchFolding, FoldsToComparableText)
{
    EXPECT_EQ(SearchFolding::folded(u"ÀÉÎõü"), QStringLiteral("aeiou"));
    EXPECT_EQ(SearchFolding::folded(u"Capture Area"), QStringLiteral("capture area"));
    // A letter that has no decomposition stays itself.
    EXPECT_EQ(SearchFolding::folded(u"Ø"), QString::fromUtf8("ø"));
}
