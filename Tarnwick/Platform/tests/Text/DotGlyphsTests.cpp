#include "Tarnwick/Platform/Text/DotGlyphs.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace tarnwick;

namespace {

constexpr int dotCell = 6;
constexpr int dotLine = 13;

// Glyphs of a small bitmap font, as the pixels inked in their cell: xterm's 6x13 draws a
// period as a little cross a pixel below the baseline (row 9), a colon as two.
const std::map<QChar, std::vector<QPoint>> glyphs = {
    {u'.', {{2, 8}, {1, 9}, {2, 9}, {3, 9}, {2, 10}}},
    {u',', {{2, 8}, {3, 8}, {2, 9}, {2, 10}, {1, 11}}},
    {u':', {{2, 3}, {1, 4}, {2, 4}, {3, 4}, {2, 5}, {2, 8}, {1, 9}, {2, 9}, {3, 9}, {2, 10}}},
    {u'\'', {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}},
    {u'-', {{1, 7}, {2, 7}, {3, 7}}},
    // Not a glyph: a dot at the cell's edge, as another glyph's overhang into it.
    {u'_', {{4, 9}, {5, 9}, {4, 10}, {5, 10}}},
};

// A line of words drawn cell by cell (a letter or digit as a block of a lower-case letter's
// height), each word read as given (a blank where the engine saw none), each symbol's box
// its cell.
struct DotPage {
    QImage ink{40 * dotCell, 4 * dotLine, QImage::Format_Grayscale8};
    std::vector<std::vector<EngineLines::Word>> lines;

    DotPage() { ink.fill(255); }

    void add(const QStringList& drawn, const QStringList& read)
    {
        const int top = int(lines.size()) * dotLine;
        std::vector<EngineLines::Word> words;
        int column = 0;
        for (qsizetype w = 0; w < drawn.size(); ++w) {
            EngineLines::Word word{{}, {}, 60, {}, top + 9};
            for (qsizetype i = 0; i < drawn[w].size(); ++i, ++column) {
                const QRect cell(column * dotCell, top, dotCell, dotLine);
                if (read[w][i] == u' ') {
                    words.push_back(std::exchange(word, EngineLines::Word{{}, {}, 60, {}, top + 9}));
                } else {
                    word.text += read[w][i];
                    word.symbols.push_back({read[w].mid(i, 1), cell});
                    word.box |= cell;
                }
                const auto glyph = glyphs.find(drawn[w][i]);
                if (glyph == glyphs.end()) {
                    for (int y = 4; y <= 9; ++y)
                        for (int x = 1; x <= 4; ++x)
                            ink.setPixel(cell.left() + x, top + y, 0);
                } else {
                    for (const QPoint& p : glyph->second)
                        ink.setPixel(cell.left() + p.x(), top + p.y(), 0);
                }
            }
            ++column;
            words.push_back(word);
        }
        lines.push_back(words);
    }
};

} // namespace

TEST(DotGlyphs, ADotsReadingFollowsItsShape)
{
    struct Case {
        const char* drawn;
        const char* read;
        const char* mended;
        bool sure;  // a dot's glyph read as its shape has it: no second reading of the word
    };
    const Case cases[] = {
        {"a.out", "a,out", "a.out", true},
        {"21:53", "21253", "21:53", true},
        {"08:12", "08312", "08:12", true},
        {"08:12", "08;12", "08:12", true},
        {"a.out", "a.out", "a.out", true},
        {".git", "\u201egit", ".git", true},
        // A comma, whose tail leans to one side, a dot high in the line, a letter: as read.
        {"a,b,c", "a,b,c", "a,b,c", false},
        {"it's", "it,s", "it,s", false},
        {"12345", "12345", "12345", false},
        {"ls-la", "ls-la", "ls-la", false},
    };
    for (const Case& c : cases) {
        DotPage page;
        page.add({QStringLiteral("total"), QStringLiteral("1234")}, {QStringLiteral("total"), QStringLiteral("1234")});
        page.add({QStringLiteral("root"), QStringLiteral("root")}, {QStringLiteral("root"), QStringLiteral("root")});
        page.add({QString::fromLatin1(c.drawn)}, {QString::fromUtf8(c.read)});
        DotGlyphs::mend(page.ink, page.lines);
        EXPECT_EQ(page.lines[2][0].text.toStdString(), c.mended) << c.drawn;
        QString symbols;
        for (const EngineLines::Symbol& symbol : page.lines[2][0].symbols)
            symbols += symbol.text;
        EXPECT_EQ(symbols.toStdString(), c.mended) << c.drawn;
        EXPECT_EQ(page.lines[2][0].confidence == 100, c.sure) << c.drawn;
        EXPECT_EQ(page.lines[0][0].text.toStdString(), "total");
    }
}

TEST(DotGlyphs, CharactersOnNoGridAreLeftAsRead)
{
    DotPage page;
    // Too few characters to tell a grid of cells by.
    page.add({QStringLiteral("a.out")}, {QStringLiteral("a,out")});
    DotGlyphs::mend(page.ink, page.lines);
    EXPECT_EQ(page.lines[0][0].text.toStdString(), "a,out");
}

TEST(DotGlyphs, APeriodPassedOverBetweenTwoWordsJoinsThem)
{
    struct Case {
        const char* drawn;
        const char* read;
        const char* mended;
    };
    const Case cases[] = {
        {"journal.txt", "journal txt", "journal.txt"},
        // A comma, and a blank cell, are left as read.
        {"journal,txt", "journal txt", "journal txt"},
        {"journal txt", "journal txt", "journal txt"},
        // A dot at the edge of the blank cell: the overhang of the glyph beside.
        {"4096_Jun", "4096 Jun", "4096 Jun"},
    };
    for (const Case& c : cases) {
        DotPage page;
        page.add({QStringLiteral("total"), QStringLiteral("1234")}, {QStringLiteral("total"), QStringLiteral("1234")});
        page.add({QString::fromLatin1(c.drawn)}, {QString::fromLatin1(c.read)});
        DotGlyphs::mend(page.ink, page.lines);
        QStringList words;
        for (const EngineLines::Word& word : page.lines[1])
            words.append(word.text);
        EXPECT_EQ(words.join(u' ').toStdString(), c.mended) << c.drawn;
    }
}

// ls -la's "." and ".." stand alone: their words' boxes are the dots themselves, and the line's
// other words tell where the dots stand in it.
TEST(DotGlyphs, ALoneDotIsJudgedInItsLine)
{
    DotPage page;
    page.add({QStringLiteral("total"), QStringLiteral("1234")}, {QStringLiteral("total"), QStringLiteral("1234")});
    page.add({QStringLiteral("drwx"), QStringLiteral("root"), QStringLiteral(".."), QStringLiteral("'")},
             {QStringLiteral("drwx"), QStringLiteral("root"), QStringLiteral(".,"), QStringLiteral(",")});
    for (EngineLines::Word& word : page.lines[1]) {
        QRect ink;
        for (int y = word.box.top(); y <= word.box.bottom(); ++y)
            for (int x = word.box.left(); x <= word.box.right(); ++x)
                if (page.ink.pixelIndex(x, y) == 0)
                    ink |= QRect(x, y, 1, 1);
        word.box = ink;
    }
    DotGlyphs::mend(page.ink, page.lines);
    EXPECT_EQ(page.lines[1][2].text.toStdString(), "..");
    EXPECT_EQ(page.lines[1][3].text.toStdString(), ",");
}
