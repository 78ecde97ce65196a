#include "Tarnwick/Platform/Text/GlyphConsensus.h"

#include <QFont>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using namespace Qt::StringLiterals;

namespace {

using ConsensusLines = std::vector<std::vector<EngineLines::Word>>;

constexpr int consensusCell = 8;
constexpr int consensusLineHeight = 16;

// Lines of words drawn in monospaced print, each character in its cell (or, `proportional`,
// each as wide as its letter would have it), with the engine's reading of each word: its own text where one is given, the
// drawn one otherwise. Each symbol's box is its cell.
struct ConsensusPage {
    QImage ink;
    ConsensusLines lines;
};

const QString monospaced = QStringLiteral("DejaVu Sans Mono");

ConsensusPage consensusPage(const std::vector<std::vector<std::pair<QString, QString>>>& text, bool proportional = false,
                            const QString& family = monospaced)
{
    ConsensusPage page;
    page.ink = QImage(400, consensusLineHeight * int(text.size()) + 8, QImage::Format_Grayscale8);
    page.ink.fill(255);
    QPainter painter(&page.ink);
    QFont font(family);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (size_t l = 0; l < text.size(); ++l) {
        const int baseline = 4 + consensusLineHeight * int(l) + 12;
        std::vector<EngineLines::Word> words;
        int x = 4;
        for (const auto& [drawn, read] : text[l]) {
            EngineLines::Word word{read.isEmpty() ? drawn : read, {}, 70, {}, baseline};
            for (qsizetype i = 0; i < drawn.size(); ++i) {
                const int width = proportional ? 5 + drawn[i].unicode() % 7 : consensusCell;
                painter.drawText(QPoint(x, baseline), drawn.mid(i, 1));
                const QRect cell(x, baseline - 11, width, consensusLineHeight - 2);
                word.symbols.push_back({word.text.mid(i, 1), cell});
                word.box |= cell;
                x += width;
            }
            x += consensusCell;
            words.push_back(word);
        }
        page.lines.push_back(words);
    }
    return page;
}

QStringList consensusTexts(const ConsensusLines& lines)
{
    QStringList texts;
    for (const auto& words : lines) {
        for (const EngineLines::Word& word : words)
            texts.append(word.text);
    }
    return texts;
}

// The word's symbols [from, to) as a word of their own, as the engine parts a word.
EngineLines::Word partOf(const EngineLines::Word& word, qsizetype from, qsizetype to)
{
    EngineLines::Word part = word;
    part.text = word.text.mid(from, to - from);
    part.symbols.assign(word.symbols.begin() + from, word.symbols.begin() + to);
    part.box = QRect();
    for (const EngineLines::Symbol& symbol : part.symbols)
        part.box |= symbol.box;
    return part;
}

// The page's words as settled, one blank between them.
std::string settledText(const std::vector<std::vector<std::pair<QString, QString>>>& text,
                        const GlyphConsensus::ReadAlone& readAlone = {}, const QString& family = monospaced)
{
    ConsensusPage page = consensusPage(text, false, family);
    GlyphConsensus::settle(page.ink, page.lines, readAlone);
    return consensusTexts(page.lines).join(u' ').toStdString();
}

// A glyph read alone as the character drawn in its cell: a reader that never errs alone.
GlyphConsensus::ReadAlone readAsDrawn(const std::vector<std::vector<std::pair<QString, QString>>>& text)
{
    const ConsensusPage drawn = consensusPage(text);
    return [text, drawn](const QRect& cell) {
        for (size_t l = 0; l < text.size(); ++l) {
            for (size_t w = 0; w < text[l].size(); ++w) {
                for (size_t c = 0; c < drawn.lines[l][w].symbols.size(); ++c) {
                    if (drawn.lines[l][w].symbols[c].box.contains(cell.center()))
                        return QString(text[l][w].first.at(qsizetype(c)));
                }
            }
        }
        return QString();
    };
}

const std::vector<std::vector<std::pair<QString, QString>>> usrListing = {
    {{QStringLiteral("$"), {}}, {QStringLiteral("ls"), {}}, {QStringLiteral("/usr"), {}}},
    {{QStringLiteral("bin"), {}}, {QStringLiteral("lib"), {}}, {QStringLiteral("lib32"), QStringLiteral("1ib32")},
     {QStringLiteral("lib64"), {}}, {QStringLiteral("libexec"), QStringLiteral("Libexec")},
     {QStringLiteral("local"), {}}, {QStringLiteral("sbin"), {}}},
    {{QStringLiteral("$"), {}}, {QStringLiteral("ls"), QStringLiteral("1s")}, {QStringLiteral("-l"), {}},
     {QStringLiteral("/lib"), {}}},
    // An m seen three times, once read as a Cyrillic letter.
    {{QStringLiteral("games"), {}}, {QStringLiteral("libm.so"), QStringLiteral("lib\u0442.so")},
     {QStringLiteral("man"), {}}},
};

} // namespace

TEST(GlyphConsensus, GlyphsOfMonospacedPrintTakeTheCharacterMostOfTheirLikesWereReadAs)
{
    ConsensusPage page = consensusPage(usrListing);
    const GlyphConsensus::Grid grid = GlyphConsensus::gridOf(page.lines);
    EXPECT_NEAR(grid.step, consensusCell, 0.1);

    GlyphConsensus::settle(page.ink, page.lines);

    EXPECT_EQ(consensusTexts(page.lines), QStringList({"$", "ls", "/usr", "bin", "lib", "lib32", "lib64", "libexec",
                                                       "local", "sbin", "$", "ls", "-l", "/lib", "games", "libm.so",
                                                       "man"}));
    // Every glyph of "lib" is read alike elsewhere, "lib32" was mended: both are sure now;
    // "/usr" is as far as its / and s go, but its u and r are seen nowhere else.
    EXPECT_EQ(page.lines[1][1].confidence, 100);
    EXPECT_EQ(page.lines[1][2].confidence, 100);
    EXPECT_EQ(page.lines[0][2].confidence, 70);
}

// The engine now and then takes one glyph for two characters, placed over its one cell.
TEST(GlyphConsensus, AGlyphReadAsTwoCharactersTakesItsLikesCharacter)
{
    ConsensusPage page = consensusPage(usrListing);
    EngineLines::Word& lib32 = page.lines[1][2];
    const QRect b = lib32.symbols[2].box;
    const QRect leftHalf(b.left(), b.top(), b.width() / 2, b.height());
    const QRect rightHalf(b.left() + b.width() / 2, b.top(), b.width() - b.width() / 2, b.height());
    lib32.text = QStringLiteral("1i6532");
    lib32.symbols = {lib32.symbols[0], lib32.symbols[1], {QStringLiteral("6"), leftHalf},
                     {QStringLiteral("5"), rightHalf}, lib32.symbols[3], lib32.symbols[4]};

    GlyphConsensus::settle(page.ink, page.lines);

    EXPECT_EQ(page.lines[1][2].text, QStringLiteral("lib32"));
    EXPECT_EQ(page.lines[1][2].symbols.size(), 5u);
}

// Two readings over one cell while another cell has none: which glyph each stood for is not
// known, and the word is left as read.
TEST(GlyphConsensus, TwoReadingsOverOneCellBesideAnUnreadCellAreLeftAsRead)
{
    ConsensusPage page = consensusPage(usrListing);
    EngineLines::Word& lib32 = page.lines[1][2];
    const QRect first = lib32.symbols[0].box;
    lib32.text = QStringLiteral("li32");
    lib32.symbols = {{QStringLiteral("l"), first.adjusted(0, 0, -first.width() / 2, 0)},
                     {QStringLiteral("i"), first.adjusted(first.width() / 2, 0, 0, 0)}, lib32.symbols[3],
                     lib32.symbols[4]};

    GlyphConsensus::settle(page.ink, page.lines);

    EXPECT_EQ(page.lines[1][2].text, QStringLiteral("li32"));
}

TEST(GlyphConsensus, ProportionalPrintIsLeftAsRead)
{
    ConsensusPage page = consensusPage(usrListing, true);
    EXPECT_EQ(GlyphConsensus::gridOf(page.lines).step, 0);

    GlyphConsensus::settle(page.ink, page.lines);

    EXPECT_EQ(consensusTexts(page.lines), QStringList({"$", "ls", "/usr", "bin", "lib", "1ib32", "lib64", "Libexec",
                                                       "local", "sbin", "$", "1s", "-l", "/lib", "games",
                                                       "lib\u0442.so", "man"}));
}

// Screens in Russian: the font draws the Latin and Cyrillic e, o, c alike, and the engine reads
// some Russian words in Latin letters ("cnucok") and some glyphs mostly wrong (l as 1, п as n,
// w as ы). A letter among letters keeps its word's script and stays a letter; a letter read
// in the wrong script together with its neighbour ("-ги-") still takes its likes' character.
TEST(GlyphConsensus, ALetterAmongLettersKeepsToItsWordsScriptAndStaysALetter)
{
    struct Case {
        std::vector<std::vector<std::pair<QString, QString>>> text;
        std::string settled;
    };
    const Case cases[] = {
        {{
             {{u"есть"_s, {}}, {u"место"_s, {}}, {u"текст"_s, {}}, {u"user"_s, {}}, {u"notes"_s, u"nоtеs"_s}},
             {{u"апр"_s, {}}, {u"пара"_s, {}}, {u"список"_s, u"cnucok"_s}, {u"покупок"_s, u"nokynok"_s}},
             {{u"Загрузки"_s, {}}, {u"13"_s, {}}, {u"23"_s, {}}, {u"31"_s, {}}},
             {{u"ls"_s, u"1s"_s}, {u"ls"_s, u"1s"_s}, {u"ls"_s, u"1s"_s}, {u"xlsx"_s, {}}},
             {{u"-rw-"_s, u"-ги-"_s}, {u"-rw-"_s, {}}, {u"-rw-"_s, {}}},
         },
         "есть место текст user notes апр пара cnucok nokynok Загрузки 13 23 31 1s 1s 1s xlsx -rw- -rw- -rw-"},
        {{
             {{u"drwxr"_s, {}}, {u"-rw-"_s, u"-rы-"_s}, {u"-rw-"_s, u"-rы-"_s}, {u"-rw-"_s, u"-rы-"_s}},
         },
         "drwxr -rы- -rы- -rы-"},
    };
    for (const Case& test : cases) {
        ConsensusPage page = consensusPage(test.text);

        GlyphConsensus::settle(page.ink, page.lines);

        EXPECT_EQ(consensusTexts(page.lines).join(u' ').toStdString(), test.settled);
    }
    // Nor does its З become a 3 where the engine reads the glyph alone as one.
    const std::vector<std::vector<std::pair<QString, QString>>> russian = {
        {{u"Заметки"_s, {}}, {u"13"_s, {}}, {u"23"_s, {}}, {u"31"_s, {}}, {u"Загрузки"_s, {}}},
    };
    const GlyphConsensus::ReadAlone drawn = readAsDrawn(russian);
    const GlyphConsensus::ReadAlone threes = [&](const QRect& cell) {
        return drawn(cell) == u"З"_s ? u"3"_s : drawn(cell);
    };
    EXPECT_EQ(settledText(russian, threes), "Заметки 13 23 31 Загрузки");
}

// A sign read as a letter within a word ("/dev" as "fdev", "Use%" as "Useй") takes the sign
// its likes were read as twice as often, not one read so less often; a glyph that its likes
// show as a digit stays a letter.
TEST(GlyphConsensus, ASignReadAsALetterAmongLettersTakesItsLikesSign)
{
    EXPECT_EQ(settledText({
                  {{u"/dev/sda1"_s, u"fdev/sda1"_s}, {u"/run"_s, {}}, {u"/boot"_s, {}}},
                  {{u"Use%"_s, u"Useй"_s}, {u"50%"_s, {}}, {u"1%"_s, {}}},
              }),
              "/dev/sda1 /run /boot Use% 50% 1%");
    EXPECT_EQ(settledText({
                  {{u"/dev"_s, u"fdev"_s}, {u"/run"_s, u"frun"_s}, {u"/srv"_s, {}}, {u"/boot"_s, {}}, {u"/efi"_s, {}}},
              }),
              "fdev frun /srv /boot /efi");
    EXPECT_EQ(settledText({{{u"ls"_s, u"1s"_s}, {u"ls"_s, u"1s"_s}, {u"x1s"_s, u"xls"_s}}}), "1s 1s xls");
}

// The engine reads a letter among digits as a digit on every row ("3.9G" as "3.96"): two
// groups of unlike glyphs settled as 6. Read alone, the G is a G, and the 6 a 6 or a letter
// of another script than the page's (Б): the G takes its own. Where the G alone is a 6 too,
// their shapes part them. Without their glyphs read alone, or where none keeps the 6 the page
// settled, the page stays as read.
TEST(GlyphConsensus, UnlikeGlyphsSettledAsOneCharacterArePartedByTheirGlyphsReadAlone)
{
    const std::vector<std::vector<std::pair<QString, QString>>> df = {
        {{u"3.9G"_s, u"3.96"_s}, {u"98G"_s, u"986"_s}, {u"61G"_s, u"616"_s}, {u"66%"_s, {}}, {u"1.6M"_s, {}}},
        {{u"/dev/sda1"_s, {}}, {u"506M"_s, {}}, {u"5.6G"_s, u"5.66"_s}},
    };
    const GlyphConsensus::ReadAlone drawnAt = readAsDrawn(df);
    const GlyphConsensus::ReadAlone asDrawn = drawnAt;
    const GlyphConsensus::ReadAlone sixAsB = [&](const QRect& cell) {
        return drawnAt(cell) == u"6"_s ? u"Б"_s : drawnAt(cell);
    };
    const GlyphConsensus::ReadAlone gAsSixSixAsB = [&](const QRect& cell) {
        return drawnAt(cell) == u"G"_s ? u"6"_s : sixAsB(cell);
    };
    const GlyphConsensus::ReadAlone sixAsLatinB = [&](const QRect& cell) {
        return drawnAt(cell) == u"6"_s ? u"b"_s : drawnAt(cell);
    };
    const std::string asRead = "3.96 986 616 66% 1.6M /dev/sda1 506M 5.66";
    const std::string parted = "3.9G 98G 61G 66% 1.6M /dev/sda1 506M 5.6G";
    EXPECT_EQ(settledText(df), asRead);
    EXPECT_EQ(settledText(df, asDrawn), parted);
    EXPECT_EQ(settledText(df, sixAsB), parted);
    EXPECT_EQ(settledText(df, sixAsLatinB), asRead);
    EXPECT_EQ(settledText(df, gAsSixSixAsB), parted);
}

// A font draws a digit with one glyph. Beside 1s read as 1 throughout, an l whose shape is
// much like a 1 (a serif face's, or 6x13's), read as 1, ] and l and alone as 1, is the l of
// the letters it stands among ("Sl" in the STAT column of ps).
TEST(GlyphConsensus, AGlyphSettledAsADigitOnlyByATieIsNotTheDigitThatAnotherGlyphIs)
{
    const auto ps = [](const QString& stat) {
        return std::vector<std::vector<std::pair<QString, QString>>>{
            {{u"1520"_s, {}}, {u"1.9"_s, {}}, {u"Sl"_s, stat}, {u"firefox"_s, {}}},
            {{u"1544"_s, {}}, {u"0.1"_s, {}}, {u"Sl"_s, u"S]"_s}, {u"pulseaudio"_s, {}}},
            {{u"2031"_s, {}}, {u"12.7"_s, {}}, {u"Sl"_s, u"S]"_s}, {u"journal"_s, {}}},
            {{u"4412"_s, {}}, {u"0.0"_s, {}}, {u"R+"_s, {}}, {u"ps"_s, {}}},
        };
    };
    const QString serif = QStringLiteral("DejaVu Serif");
    const auto lAsOne = [&](const std::vector<std::vector<std::pair<QString, QString>>>& text) {
        const GlyphConsensus::ReadAlone drawn = readAsDrawn(text);
        return [drawn](const QRect& cell) { return drawn(cell) == u"l"_s ? u"1"_s : drawn(cell); };
    };
    const auto mixed = ps(u"S1"_s);
    EXPECT_EQ(settledText(mixed, lAsOne(mixed), serif),
              "1520 1.9 Sl firefox 1544 0.1 Sl pulseaudio 2031 12.7 Sl journal 4412 0.0 R+ ps");
    // Read as 1 by most of its cells, it is the page's other 1 all the same: left as settled.
    const auto asOne = std::vector<std::vector<std::pair<QString, QString>>>{
        {{u"1520"_s, {}}, {u"Sl"_s, u"S1"_s}, {u"Sl"_s, u"S1"_s}, {u"Sl"_s, u"S1"_s}},
    };
    EXPECT_EQ(settledText(asOne, lAsOne(asOne), serif), "1520 S1 S1 S1");
}

// A glyph seen once, read as a digit that an unlike glyph of the page is, and alone as something
// else, is the digit no glyph settled that it looks plainly most like: 6x13's lone 6 of "7060",
// read as 5 beside its 5s and alone as Б.
TEST(GlyphConsensus, ALoneGlyphReadAsADigitAnotherGlyphSettledIsTheUnsettledDigitItLooksLike)
{
    const std::vector<std::vector<std::pair<QString, QString>>> ps = {
        {{u"5120"_s, {}}, {u"Ss"_s, {}}, {u"512"_s, {}}},
        {{u"7080"_s, u"7050"_s}, {u"R+"_s, {}}, {u"5.5"_s, {}}},
    };
    const GlyphConsensus::ReadAlone drawn = readAsDrawn(ps);
    EXPECT_EQ(settledText(ps, drawn), "5120 Ss 512 7080 R+ 5.5");
    const GlyphConsensus::ReadAlone eightAsFive = [&](const QRect& cell) {
        return drawn(cell) == u"8"_s ? u"5"_s : drawn(cell);
    };
    EXPECT_EQ(settledText(ps, eightAsFive), "5120 Ss 512 7050 R+ 5.5") << "alone it is read as 5 too";
    // No other glyph settled the 5: nothing tells the lone glyph's reading wrong.
    const std::vector<std::vector<std::pair<QString, QString>>> alone = {
        {{u"7080"_s, u"7050"_s}, {u"R+"_s, {}}, {u"free"_s, {}}}};
    EXPECT_EQ(settledText(alone, readAsDrawn(alone)), "7050 R+ free");
}

// The engine now and then parts a sign from its word, though no blank cell stands between
// them (the dash of a mode at the picture's left edge): they are one word again.
TEST(GlyphConsensus, WordsWithNoBlankCellBetweenThemAreOneWord)
{
    auto listing = usrListing;
    listing.push_back({{QStringLiteral("-rw-r--r--"), {}}, {QStringLiteral("1"), {}}, {QStringLiteral("root"), {}},
                       {QStringLiteral("README"), {}}});
    ConsensusPage page = consensusPage(listing);
    std::vector<EngineLines::Word>& words = page.lines.back();
    const EngineLines::Word mode = words.front();
    words.front() = partOf(mode, 1, mode.text.size());
    words.insert(words.begin(), partOf(mode, 0, 1));

    GlyphConsensus::settle(page.ink, page.lines);

    QStringList last;
    for (const EngineLines::Word& word : page.lines.back())
        last.append(word.text);
    EXPECT_EQ(last, QStringList({"-rw-r--r--", "1", "root", "README"}));
    EXPECT_EQ(page.lines.back().front().symbols.size(), 10u);
}

// The engine now and then reads the end of a word twice: as a last symbol boxed over several
// cells, and again as a word of its own over them ("systemd-resol" and "ved"). The symbol
// stands in its first cell, and the two are one word.
TEST(GlyphConsensus, AWordReadAgainOverTheLastSymbolOfTheWordBeforeItJoinsIt)
{
    ConsensusPage page = consensusPage({{{u"/lib/systemd/systemd-resolved"_s, {}}, {u"/sbin/init"_s, {}}}});
    std::vector<EngineLines::Word>& words = page.lines.front();
    const EngineLines::Word whole = words.front();
    const qsizetype cut = whole.text.indexOf(u"ved"_s);
    EngineLines::Word head = partOf(whole, 0, cut);
    head.symbols.back().box.setRight(whole.box.right() - 2);
    head.box |= head.symbols.back().box;
    words.front() = partOf(whole, cut, whole.text.size());
    words.insert(words.begin(), head);

    GlyphConsensus::settle(page.ink, page.lines);

    EXPECT_EQ(consensusTexts(page.lines), QStringList({"/lib/systemd/systemd-resolved", "/sbin/init"}));
}

// A glyph between two words that the engine passed over ("journal txt") is put back as the
// page's other cells of that glyph read it, and the words are one again; a blank cell
// between words stays a blank, and so does a glyph that the page never settled.
TEST(GlyphConsensus, AGlyphTheEnginePassedOverBetweenWordsIsPutBack)
{
    auto listing = usrListing;
    listing.push_back({{QStringLiteral("notes.md"), {}}, {QStringLiteral("a.out"), {}}, {QStringLiteral("journal.txt"), {}},
                       {QStringLiteral("x%y"), {}}});
    ConsensusPage page = consensusPage(listing);
    std::vector<EngineLines::Word>& words = page.lines.back();
    // Each of journal.txt and x%y read as two words, the cell between them left out.
    const auto parted = [](const EngineLines::Word& word, qsizetype at) {
        std::vector<EngineLines::Word> pieces(2, word);
        pieces[0].text = word.text.left(at);
        pieces[1].text = word.text.mid(at + 1);
        pieces[0].symbols.assign(word.symbols.begin(), word.symbols.begin() + at);
        pieces[1].symbols.assign(word.symbols.begin() + at + 1, word.symbols.end());
        for (EngineLines::Word& piece : pieces) {
            piece.box = QRect();
            for (const EngineLines::Symbol& symbol : piece.symbols)
                piece.box |= symbol.box;
        }
        return pieces;
    };
    const std::vector<EngineLines::Word> journal = parted(words[2], 7);
    const std::vector<EngineLines::Word> xy = parted(words[3], 1);
    words = {words[0], words[1], journal[0], journal[1], xy[0], xy[1]};

    GlyphConsensus::settle(page.ink, page.lines);

    QStringList last;
    for (const EngineLines::Word& word : page.lines.back())
        last.append(word.text);
    EXPECT_EQ(last, QStringList({"notes.md", "a.out", "journal.txt", "x", "y"}));
    EXPECT_EQ(page.lines.back()[2].symbols.size(), 11u);
    // The blank cells between the other words stay blanks.
    EXPECT_EQ(page.lines[1].size(), 7u);
}

// A word the engine read over cells its line leaves blank (a dash in the blanks before a
// listing's right-aligned size) is none the screen shows, and goes.
TEST(GlyphConsensus, AWordOverBlankCellsGoes)
{
    auto listing = usrListing;
    listing.push_back({{QStringLiteral("root"), {}}, {QStringLiteral("64"), {}}, {QStringLiteral("notes"), {}}});
    ConsensusPage page = consensusPage(listing);
    std::vector<EngineLines::Word>& words = page.lines.back();
    // Read in the blank cell between root and 64, reaching down into the line below.
    const QRect blank(words[0].box.right() + 1, words[0].box.top(), consensusCell, 2 * consensusLineHeight);
    words.insert(words.begin() + 1, EngineLines::Word{QStringLiteral("\u2014"), blank, 75, {{QStringLiteral("\u2014"), blank}},
                                                      words[0].baseline});

    GlyphConsensus::settle(page.ink, page.lines);

    QStringList last;
    for (const EngineLines::Word& word : page.lines.back())
        last.append(word.text);
    EXPECT_EQ(last, QStringList({"root", "64", "notes"}));
}

// A character the engine read over a blank cell stands for no glyph: "1%" right-aligned read
// as "12%", its 1 boxed over the blank before it and its glyph as a 2.
TEST(GlyphConsensus, ACharacterReadOverABlankCellGoes)
{
    ConsensusPage page = consensusPage({{{u"11%"_s, {}}, {u"21%"_s, {}}, {u" 1%"_s, u"12%"_s}, {u"/run"_s, {}}}});
    EXPECT_EQ(page.lines[0][2].symbols.size(), 3u);

    GlyphConsensus::settle(page.ink, page.lines);

    EXPECT_EQ(consensusTexts(page.lines), QStringList({"11%", "21%", "1%", "/run"}));
}

// A glyph the page reads one way as often as another is read alone; where that reading is one
// of its own, or the glyph plainly looks like it, the glyph takes it. A letter among letters
// becomes such a digit where its likes not read as letters were read so, and its glyph alone
// and its shape say so too ("sdal", "extd"); the l of "xlsx" stays an l.
TEST(GlyphConsensus, AGlyphThePageCannotSettleIsSettledByItsGlyphReadAlone)
{
    struct Case {
        std::vector<std::vector<std::pair<QString, QString>>> text;
        std::string asRead;
        std::string settled;
    };
    const Case cases[] = {
        {{{{u"tmpfs"_s, {}}, {u"vfat"_s, {}}, {u"ext4"_s, u"extd"_s}, {u"84K"_s, {}}}},
         "tmpfs vfat extd 84K",
         "tmpfs vfat ext4 84K"},
        {{{{u"tmpfs"_s, {}}, {u"vfat"_s, {}}, {u"ext4"_s, u"extd"_s}, {u"84K"_s, u"8AK"_s}}},
         "tmpfs vfat extd 8AK",
         "tmpfs vfat ext4 84K"},
        {{{{u"/dev/sda1"_s, u"/dev/sdal"_s}, {u"11"_s, {}}, {u"1.1T"_s, {}}}}, "/dev/sdal 11 1.1T", "/dev/sda1 11 1.1T"},
        {{{{u"ls"_s, u"1s"_s}, {u"ls"_s, u"1s"_s}, {u"ls"_s, u"1s"_s}, {u"xlsx"_s, {}}}}, "1s 1s 1s xlsx", "1s 1s 1s xlsx"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(settledText(test.text), test.asRead);
        EXPECT_EQ(settledText(test.text, readAsDrawn(test.text)), test.settled);
    }
    // Alone, a letter shows no case: 7x13's f reads as F, its likes as f more often than as F.
    const std::vector<std::vector<std::pair<QString, QString>>> fs
        = {{{u"/etc/conf"_s, u"/etc/conР"_s}, {u"-ef"_s, {}}, {u"-f"_s, u"-F"_s}, {u"gvfsd"_s, {}}}};
    const GlyphConsensus::ReadAlone drawn = readAsDrawn(fs);
    const GlyphConsensus::ReadAlone inCapitals = [&](const QRect& cell) { return drawn(cell).toUpper(); };
    EXPECT_EQ(settledText(fs, inCapitals), "/etc/conf -ef -f gvfsd");
}

// A letter of the other script than the letters around it, or than the page's ("Dec" read as
// "Пес" on a Latin listing), takes the letter its glyph reads as alone where some of its likes
// were read so, even where most of them were not, or as many.
TEST(GlyphConsensus, AGlyphSettledInTheOtherScriptTakesItsReadingAloneInThePagesScript)
{
    const auto listing = [](int asDec) {
        std::vector<std::vector<std::pair<QString, QString>>> rows;
        for (int i = 0; i < 4; ++i)
            rows.push_back({{u"drwxr"_s, {}}, {u"root"_s, {}}, {u"Dec"_s, i < asDec ? QString() : u"Пес"_s}, {u"16"_s, {}}});
        return rows;
    };
    EXPECT_EQ(settledText(listing(1)), "drwxr root Пес 16 drwxr root Пес 16 drwxr root Пес 16 drwxr root Пес 16");
    for (const int asDec : {1, 2}) {
        EXPECT_EQ(settledText(listing(asDec), readAsDrawn(listing(asDec))),
                  "drwxr root Dec 16 drwxr root Dec 16 drwxr root Dec 16 drwxr root Dec 16");
    }
    // No reading of its likes in the page's script: as the page settled it.
    EXPECT_EQ(settledText(listing(0), readAsDrawn(listing(0))),
              "drwxr root Пес 16 drwxr root Пес 16 drwxr root Пес 16 drwxr root Пес 16");
}

// The characters the page settled are marked, and a second reading of the word alone takes
// them back where it reads another glyph there; a letter read in the other script stands.
TEST(GlyphConsensus, ASecondReadingKeepsTheCharactersThePageSettled)
{
    // u, n and U are seen once: no page settles them.
    ConsensusPage page = consensusPage({{{u"/run"_s, {}}, {u"/srv"_s, {}}, {u"/boot/efi"_s, {}}, {u"Use%"_s, u"Цse%"_s},
                                         {u"1%"_s, {}}, {u"50%"_s, {}}}});
    GlyphConsensus::settle(page.ink, page.lines);
    const QString nothing(1, QChar());
    EXPECT_EQ(GlyphConsensus::settledCharacters(page.lines[0][0]), u"/r"_s + nothing + nothing);
    EXPECT_EQ(GlyphConsensus::settledCharacters(page.lines[0][3]), nothing + u"se%"_s);

    const QString pinned = GlyphConsensus::settledCharacters(page.lines[0][3]);
    const std::pair<QString, QString> cases[] = {
        {u"frun"_s, u"/run"_s},  // against "/" settled, "run" not
        {u"Usez"_s, u"Use%"_s},
        {u"Uses"_s, u"Use%"_s},
        {u"Use"_s, u"Use"_s},  // of other length: as read
    };
    EXPECT_EQ(GlyphConsensus::keepSettled(cases[0].first, GlyphConsensus::settledCharacters(page.lines[0][0])),
              cases[0].second);
    for (size_t i = 1; i < std::size(cases); ++i)
        EXPECT_EQ(GlyphConsensus::keepSettled(cases[i].first, pinned), cases[i].second) << cases[i].first.toStdString();
    // A letter settled in one script, read again in the other: the second reading's.
    EXPECT_EQ(GlyphConsensus::keepSettled(u"Use"_s, u"Цsе"_s), u"Use"_s);
    EXPECT_EQ(GlyphConsensus::keepSettled(u"Use"_s, QString()), u"Use"_s);
}
