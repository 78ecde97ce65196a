#include "Tarnwick/Core/TextAssembly.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Boxes are given in pixels of a 1024 × 1024 image, measured from its bottom edge, and
// normalised as the recogniser delivers them; powers of two keep the arithmetic exact.
RecognizedLine line(const char* text, double x, double y, double width, double height)
{
    return {QString::fromUtf8(text), Rect(x / 1024, y / 1024, width / 1024, height / 1024)};
}

// One line per row, 10 pixels high, each 10 pixels below the previous one's bottom
// (a gap of 0 between rows, so they stay in one paragraph).
QList<RecognizedLine> stacked(std::initializer_list<const char*> texts)
{
    QList<RecognizedLine> lines;
    double top = 1000;
    for (const char* text : texts) {
        lines.append(line(text, 10, top - 10, 300, 10));
        top -= 10;
    }
    return lines;
}

std::string u8(const QString& text)
{
    return text.toStdString();
}

} // namespace

TEST(TextAssembly, RowsRunTopToBottomAndLeftToRight)
{
    const QList<RecognizedLine> lines{
        line("right", 600, 500, 100, 20),
        line("lower", 10, 300, 100, 20),
        line("left", 10, 502, 100, 20),
        line("", 300, 900, 100, 20),
        line("  ", 300, 100, 100, 20),
    };
    const QList<TextAssembly::Row> rows = TextAssembly::rows(lines);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (TextAssembly::Row{"left right", 500.0 / 1024, 522.0 / 1024}));
    EXPECT_EQ(u8(rows[1].text), "lower");
    EXPECT_EQ(u8(rows[2].text), "  ") << "a text of spaces is not empty";
}

TEST(TextAssembly, RowMembershipNeedsMiddlesCloserThanHalfTheSmallerHeight)
{
    struct Case {
        double secondMiddle;
        int rows;
    };
    // First box: middle 512, height 256. Second box: height 512, so the limit is 128.
    const Case cases[] = {{512 - 128, 2}, {512 - 127, 1}, {512 + 128, 2}, {512 + 127, 1}};
    for (const Case& c : cases) {
        const QList<RecognizedLine> lines{line("a", 0, 384, 100, 256), line("b", 200, c.secondMiddle - 256, 100, 512)};
        EXPECT_EQ(TextAssembly::rows(lines).size(), c.rows) << c.secondMiddle;
    }
}

TEST(TextAssembly, ARowIsComparedWithItsMostRecentLine)
{
    // 10 pixels high, middles 500, 496 and 492: each is within 5 of the one before, the last
    // is not within 5 of the first.
    const QList<RecognizedLine> lines{line("c", 300, 487, 50, 10), line("a", 100, 495, 50, 10),
                                      line("b", 200, 491, 50, 10)};
    const QList<TextAssembly::Row> rows = TextAssembly::rows(lines);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(u8(rows[0].text), "a b c");
}

TEST(TextAssembly, EqualPositionsKeepTheRecognisersOrder)
{
    const QList<RecognizedLine> lines{line("first", 10, 500, 100, 20), line("second", 10, 500, 100, 20)};
    EXPECT_EQ(u8(TextAssembly::join(lines, true)), "first second");
}

TEST(TextAssembly, NothingToJoinGivesEmptyText)
{
    EXPECT_TRUE(TextAssembly::join({}, false).isEmpty());
    EXPECT_TRUE(TextAssembly::join({line("", 0, 0, 10, 10), line("", 0, 100, 10, 10)}, true).isEmpty());
}

TEST(TextAssembly, KeepingLineBreaksGivesOneLinePerRow)
{
    const QList<RecognizedLine> lines{line("three", 10, 100, 100, 20), line("one", 10, 900, 100, 20),
                                      line("two", 10, 500, 100, 20)};
    EXPECT_EQ(u8(TextAssembly::join(lines, true)), "one\ntwo\nthree");
}

TEST(TextAssembly, JoiningRowsRejoinsWordsBrokenAtAHyphen)
{
    struct Case {
        const char* previous;
        const char* next;
        const char* expected;
    };
    const Case cases[] = {
        {"inter-", "national", "international"},
        {"well-", "Known", "well- Known"},
        {"7-", "national", "7- national"},
        {"end.", "next", "end. next"},
        {"меж-", "дународный", "международный"},
        {"Ⓐ-", "b", "Ⓐb"},             // a circled letter is alphabetic
        {"a-", "ª", "aª"},             // lowercase by property without being a lowercase letter
        {"a-", "e\u0301x", "ae\u0301x"}, // several scalars, unchanged by lowercasing, changed by uppercasing
        {"a-", "ǅ", "a- ǅ"},           // title case is not lower case
        {"a-", "1", "a- 1"},
        {"a–", "b", "a– b"},           // an en dash is not a hyphen
        {"-", "b", "- b"},             // nothing before the hyphen
        {"a -", "b", "a - b"},
        {"a-\u0301", "b", "a-\u0301 b"}, // a hyphen with a mark is another character
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(TextAssembly::join(stacked({c.previous, c.next}), false)), c.expected) << c.previous;
}

TEST(TextAssembly, AWordBrokenOverSeveralRowsIsRejoinedThroughout)
{
    EXPECT_EQ(u8(TextAssembly::join(stacked({"ab-", "cd-", "ef gh-", "ij"}), false)), "abcdef ghij");
}

TEST(TextAssembly, AGapOfMoreThanNineTenthsOfTheTypicalHeightStartsANewLine)
{
    struct Case {
        double gap;
        const char* expected;
    };
    const Case cases[] = {{9, "above below"}, {9.5, "above\nbelow"}, {0, "above below"}, {-3, "above below"}};
    for (const Case& c : cases) {
        const QList<RecognizedLine> lines{line("above", 10, 500, 100, 10), line("below", 10, 490 - c.gap, 100, 10)};
        EXPECT_EQ(u8(TextAssembly::join(lines, false)), c.expected) << c.gap;
    }
}

TEST(TextAssembly, TheTypicalHeightIsTheUpperMedian)
{
    // Heights 1, 2, 3 and 10, a gap of 2.5 between b and c: the upper median 3 allows up to
    // 2.7, where the lower median (2) or the middle of the two (2.5) would start a new line.
    const QList<RecognizedLine> lines{line("a", 10, 900, 100, 10), line("b", 10, 700, 100, 3),
                                      line("c", 10, 695.5, 100, 2), line("d", 10, 500, 100, 1)};
    EXPECT_EQ(u8(TextAssembly::join(lines, false)), "a\nb c\nd");
}
