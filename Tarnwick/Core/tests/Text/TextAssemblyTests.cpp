#include "Tarnwick/Core/Text/TextAssembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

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

std::string utf8(const QString& text)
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
    EXPECT_EQ(utf8(rows[1].text), "lower");
    EXPECT_EQ(utf8(rows[2].text), "  ") << "a text of spaces is not empty";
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
    EXPECT_EQ(utf8(rows[0].text), "a b c");
}

TEST(TextAssembly, EqualPositionsKeepTheRecognisersOrder)
{
    const QList<RecognizedLine> lines{line("first", 10, 500, 100, 20), line("second", 10, 500, 100, 20)};
    EXPECT_EQ(utf8(TextAssembly::join(lines, true)), "first second");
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
    EXPECT_EQ(utf8(TextAssembly::join(lines, true)), "one\ntwo\nthree");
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
        EXPECT_EQ(utf8(TextAssembly::join(stacked({c.previous, c.next}), false)), c.expected) << c.previous;
}

TEST(TextAssembly, AWordBrokenOverSeveralRowsIsRejoinedThroughout)
{
    EXPECT_EQ(utf8(TextAssembly::join(stacked({"ab-", "cd-", "ef gh-", "ij"}), false)), "abcdef ghij");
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
        EXPECT_EQ(utf8(TextAssembly::join(lines, false)), c.expected) << c.gap;
    }
}

TEST(TextAssembly, TheTypicalHeightIsTheUpperMedian)
{
    // Heights 1, 2, 3 and 10, a gap of 2.5 between b and c: the upper median 3 allows up to
    // 2.7, where the lower median (2) or the middle of the two (2.5) would start a new line.
    const QList<RecognizedLine> lines{line("a", 10, 900, 100, 10), line("b", 10, 700, 100, 3),
                                      line("c", 10, 695.5, 100, 2), line("d", 10, 500, 100, 1)};
    EXPECT_EQ(utf8(TextAssembly::join(lines, false)), "a\nb c\nd");
}

namespace {

// A line given in pixels of a 1000 x 1000 page measured from its top-left corner, as a
// recogniser would deliver it (normalised, origin at the lower left).
RecognizedLine at(const char* text, double x, double top, double width, double height = 14)
{
    return {QString::fromUtf8(text), Rect(x / 1000, (1000 - top - height) / 1000, width / 1000, height / 1000)};
}

} // namespace

TEST(TextAssembly, ColumnsOfRunningTextAreReadOneAfterTheOther)
{
    // Two columns whose lines stand at the same heights, under a title across both.
    const QList<RecognizedLine> lines{
        at("Quarterly report", 100, 40, 200, 20),
        at("The team shipped the new history", 100, 100, 380), at("Команда выпустила новую историю", 520, 100, 380),
        at("this quarter and searching is", 100, 120, 370), at("снимков в этом квартале, поиск", 520, 120, 370),
        at("twice as fast.", 100, 140, 160), at("стал вдвое быстрее.", 520, 140, 220),
    };
    EXPECT_EQ(utf8(TextAssembly::join(lines, true)),
              "Quarterly report\n"
              "The team shipped the new history\nthis quarter and searching is\ntwice as fast.\n"
              "Команда выпустила новую историю\nснимков в этом квартале, поиск\nстал вдвое быстрее.");
    EXPECT_EQ(utf8(TextAssembly::join(lines, false)),
              "Quarterly report\n"
              "The team shipped the new history this quarter and searching is twice as fast.\n"
              "Команда выпустила новую историю снимков в этом квартале, поиск стал вдвое быстрее.");
}

TEST(TextAssembly, ASidebarBesideAPageIsReadBeforeIt)
{
    // A menu bar across the top whose gap between two menus runs on down beside the sidebar,
    // a sidebar of short items, a page of running text beside it, a status line below both.
    const QList<RecognizedLine> lines{
        at("Brackwen File", 10, 5, 120), at("Edit View Window Help", 150, 5, 200),
        at("Inbox", 20, 100, 50), at("The first line of the page goes on", 240, 96, 600),
        at("Drafts", 20, 130, 60), at("and the second line of it as well", 240, 118, 600),
        at("Archive", 20, 160, 70), at("until the third line closes it off.", 240, 140, 600),
        at("Ready, 3 selected", 20, 400, 160),
    };
    EXPECT_EQ(utf8(TextAssembly::join(lines, true)),
              "Brackwen File Edit View Window Help\n"
              "Inbox\nDrafts\nArchive\n"
              "The first line of the page goes on\nand the second line of it as well\nuntil the third line closes it off.\n"
              "Ready, 3 selected");
}

TEST(TextAssembly, TablesAndFormsStayRowByRow)
{
    // Cells of a word or two in aligned columns: no running text, so rows.
    const QList<RecognizedLine> lines{
        at("Name", 100, 100, 40), at("Size", 400, 100, 30), at("Modified", 600, 100, 60),
        at("budget.xlsx", 100, 126, 90), at("48 KB", 400, 126, 40), at("Yesterday", 600, 126, 70),
        at("summary.pdf", 100, 152, 90), at("2.1 MB", 400, 152, 45), at("Monday", 600, 152, 55),
    };
    EXPECT_EQ(utf8(TextAssembly::join(lines, true)),
              "Name Size Modified\nbudget.xlsx 48 KB Yesterday\nsummary.pdf 2.1 MB Monday");
}

TEST(TextAssembly, AListingsRowsStayWholeBesideItsWideGap)
{
    // ls -l in a terminal: right of a gap six characters wide, rows of a size, a date and a
    // name, five words each but only two of them of letters.
    const QList<RecognizedLine> lines{
        at("drwxr-xr-x 2 root root", 0, 100, 176), at("4096 May 20 2026 audit", 224, 100, 184),
        at("drwxr-xr-x 3 root root", 0, 117, 176), at("4096 Sep 22 04:38 bear", 224, 117, 176),
        at("-rw-r--r-- 1 root root", 0, 134, 176), at("648 Apr 27 2026 crtn.o", 232, 134, 176),
        at("drwxr-xr-x 2 root root", 0, 151, 176), at("4096 Dec 13 23:39 cryptsetup", 224, 151, 232),
    };
    EXPECT_EQ(utf8(TextAssembly::join(lines, true)),
              "drwxr-xr-x 2 root root 4096 May 20 2026 audit\n"
              "drwxr-xr-x 3 root root 4096 Sep 22 04:38 bear\n"
              "-rw-r--r-- 1 root root 648 Apr 27 2026 crtn.o\n"
              "drwxr-xr-x 2 root root 4096 Dec 13 23:39 cryptsetup");
}

TEST(TextAssembly, AListingsRowsStayWholeWhereTheirFirstCellStandsApart)
{
    // Terminal listings whose first cell the reader hands on apart from the rest of its row
    // (a gap of three cells after it) in three rows on end: the rest holds several words of
    // letters (owners, month, name, a command's arguments), but as many numbers beside them.
    struct Listing {
        const char* name;
        std::vector<std::pair<const char*, const char*>> rows;
    };
    const Listing listings[] = {
        {"ls -l",
         {{"drwxr-xr-x", "2 root root 45056 Dec 15 21:24 bin"},
          {"drwxr-xr-x", "2 root root 4096 Dec 15 21:19 etc"},
          {"drwxr-xr-x", "2 root root 4096 May 9 2025 games"}}},
        {"ls -la",
         {{"-rw-r--r--", "1 anna anna 142 Feb 2 17:40 .gitignore"},
          {"lrwxrwxrwx", "1 anna anna 11 Feb 19 10:03 latest -> journal.txt"},
          {"-rwxr-xr-x", "1 anna anna 913 Mar 1 14:22 publish.sh"}}},
        {"ps",
         {{"anna", "1520 2.3 1.9 312480 Sl firefox --new-window about:blank"},
          {"anna", "2031 12.7 3.2 524288 Rl chromium --type=renderer --lang=en"},
          {"root", "2377 0.0 0.0 0 I kworker/3:1 events unbound highpri"}}},
    };
    for (const Listing& listing : listings) {
        SCOPED_TRACE(listing.name);
        QList<RecognizedLine> lines;
        QStringList expected;
        double top = 100;
        for (const auto& [first, rest] : listing.rows) {
            const double firstWidth = 6 * double(std::strlen(first));
            lines.append(at(first, 0, top, firstWidth, 13));
            lines.append(at(rest, firstWidth + 18, top, 6 * double(std::strlen(rest)), 13));
            expected.append(QString::fromUtf8(first) + u' ' + QString::fromUtf8(rest));
            top += 17;
        }
        EXPECT_EQ(utf8(TextAssembly::join(lines, true)), utf8(expected.join(u'\n')));
    }
}
