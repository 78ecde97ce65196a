#include "Tarnwick/Platform/Text/FileModes.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(FileModes, AModeReadWithLettersMistakenGetsEachPlacesLetter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"-гuхг-хг-х", "-rwxr-xr-x"},   {"-гu-r--r--", "-rw-r--r--"},   {"drшxr-xr-x", "drwxr-xr-x"},
        {"-tw-r--r--", "-rw-r--r--"},   {"druxr-xr-x", "drwxr-xr-x"},   {"lruxruxrux", "lrwxrwxrwx"},
        {"-ru-------", "-rw-------"},   {"drwxfwxr-X", "drwxrwxr-x"},   {"-rwsr-xr-x", "-rwsr-xr-x"},
        {"drwxrwxrwt", "drwxrwxrwt"},   {"-ru-r--r--.", "-rw-r--r--."}, {"crw-rw----+", "crw-rw----+"},
        {"-rы-r--r--", "-rw-r--r--"},   {"-гыхг-хг-х", "-rwxr-xr-x"},   {"dryxr-xr-x", "drwxr-xr-x"},
        {"-ry-r--r--", "-rw-r--r--"},   {"-rихr-хr-х", "-rwxr-xr-x"},
    };
    for (const auto& [read, mode] : cases)
        EXPECT_EQ(FileModes::mended(QString::fromUtf8(read)).toStdString(), mode) << read;
}

TEST(FileModes, WordsThatAreNoModeStayAsRead)
{
    const char* const words[] = {
        "drwxr-xr-",     // too short
        "drwxr-xr-xx",   // too long, and no mark at its end
        "xrwxr-xr-x",    // no file type first
        "-rw-r-qr--",    // a letter no place shows
        "dtuXtuXtuX",    // more mistaken than right
        "--no-colour",   // an option
        "dust-trust",
    };
    for (const char* word : words)
        EXPECT_EQ(FileModes::mended(QString::fromLatin1(word)).toStdString(), word);
}

TEST(FileModes, TheWordsOfLinesAreMendedWithTheirCharacters)
{
    EngineLines::Word mode{QStringLiteral("-tw-r--r--"), QRect(0, 0, 80, 12), 40};
    for (int i = 0; i < 10; ++i)
        mode.symbols.push_back({QString(mode.text[i]), QRect(8 * i, 0, 8, 12)});
    std::vector<std::vector<EngineLines::Word>> lines{{mode, {QStringLiteral("README.md"), QRect(100, 0, 72, 12), 40}},
                                                      {{QStringLiteral("drwxr-xr-x"), QRect(0, 20, 80, 12), 40}}};
    FileModes::mend(lines);
    // A mode read as written is sure too: a second reading alone would only guess again.
    EXPECT_EQ(lines[1][0].text.toStdString(), "drwxr-xr-x");
    EXPECT_EQ(lines[1][0].confidence, 100);
    EXPECT_EQ(lines[0][0].text.toStdString(), "-rw-r--r--");
    EXPECT_EQ(lines[0][0].symbols[1].text.toStdString(), "r");
    EXPECT_EQ(lines[0][0].confidence, 100);
    EXPECT_EQ(lines[0][1].text.toStdString(), "README.md");
    EXPECT_EQ(lines[0][1].confidence, 40);
}

namespace {

using ListingLines = std::vector<std::vector<EngineLines::Word>>;

constexpr int cellWidth = 6;
constexpr int lineHeight = 10;
constexpr int lineStep = 2 * lineHeight;

void paint(QImage& ink, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(ink.scanLine(y) + area.left(), area.width(), uchar(0));
}

// The line as a small bitmap font draws it: a dash one pixel high across most of its cell at
// the middle, any other character a stroke as high as the line, standing in its cell as the
// character has it (so that d and x differ), a blank nothing.
void draw(QImage& ink, int line, const QString& shown)
{
    const int top = line * lineStep;
    for (int i = 0; i < shown.size(); ++i) {
        const int left = i * cellWidth;
        if (shown[i] == u'-')
            paint(ink, QRect(left + 1, top + lineHeight / 2, cellWidth - 2, 1));
        else if (shown[i] != u' ')
            paint(ink, QRect(left + 1 + shown[i].unicode() % 3, top, 2, lineHeight));
    }
}

// The engine's word over the cells from the first, its characters spread evenly over them.
EngineLines::Word read(int line, const QString& text, int first, int cells)
{
    const QRect box(first * cellWidth + 1, line * lineStep, cells * cellWidth - 2, lineHeight);
    EngineLines::Word word{text, box, 60};
    const double each = double(cells * cellWidth) / double(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QRect symbol(first * cellWidth + int(i * each) + 1, box.top(), cellWidth - 2, lineHeight);
        word.symbols.push_back({QString(text[i]), symbol});
    }
    return word;
}

// Lines that read their modes whole, and the line of the case.
const QString wholeModes[] = {QStringLiteral("-rw-r--r--"), QStringLiteral("drwxr-xr-x"), QStringLiteral("-rwxr-xr-x"),
                              QStringLiteral("-rw-------")};
constexpr int caseLine = int(std::size(wholeModes));

ListingLines listing(QImage& ink, const QString& shown, const ListingLines::value_type& caseWords)
{
    ink = QImage(20 * cellWidth, (caseLine + 1) * lineStep, QImage::Format_Grayscale8);
    ink.fill(Qt::white);
    const auto& modes = wholeModes;
    ListingLines lines;
    for (int l = 0; l < caseLine; ++l) {
        draw(ink, l, modes[l] + QStringLiteral(" 1"));
        lines.push_back({read(l, modes[l], 0, 10), read(l, QStringLiteral("1"), 11, 1)});
    }
    draw(ink, caseLine, shown);
    lines.push_back(caseWords);
    return lines;
}

} // namespace

TEST(FileModes, AModeInTheColumnOfModesIsReadAgainByItsCells)
{
    struct Case {
        const char* shown;                  // what the picture's third line shows
        std::vector<EngineLines::Word> read;  // and how the engine read it
        const char* first;                  // the word the line starts with after
    };
    const auto word = [](const char* text, int first, int cells) {
        return read(caseLine, QString::fromUtf8(text), first, cells);
    };
    const Case cases[] = {
        {"-rw-r--r-- 1", {word("srur--r--", 0, 10), word("1", 11, 1)}, "-rw-r--r--"},
        {"-rw------- 1", {word("-rы-----", 0, 10), word("1", 11, 1)}, "-rw-------"},
        {"-rw-r--r-- 1", {word("ru-r--r--", 1, 9), word("1", 11, 1)}, "-rw-r--r--"},
        {"drwx------ 1", {word("dr", 0, 2), word("ux-----", 3, 7), word("1", 11, 1)}, "drwx------"},
        {"-rwsr-xr-x 1", {word("-rusr-хr-x", 0, 10), word("1", 11, 1)}, "-rwsr-xr-x"},
        {"-rw-r--r-- 1", {word("crw-r--r--", 0, 10), word("1", 11, 1)}, "-rw-r--r--"},
        // A file type read as no letter that shows the glyph of another row's type (a "d" cut
        // by the picture's edge).
        {"drwx------ 1", {word("Згих------", 0, 10), word("1", 11, 1)}, "drwx------"},
        // Left as read: a blank cell, a first glyph read as no file type, a word reaching past the column.
        {"total 144", {word("total", 0, 5), word("144", 6, 3)}, "total"},
        {"-rw-r--r- 1", {word("-ru-r--r-", 0, 9), word("1", 11, 1)}, "-ru-r--r-"},
        {"xrw-r--r-- 1", {word("xru-r--r--", 0, 10), word("1", 11, 1)}, "xru-r--r--"},
        {"-rw-r--r--x1", {word("-ru-r--r--x1", 0, 12)}, "-ru-r--r--x1"},
    };
    for (const Case& c : cases) {
        QImage ink;
        ListingLines lines = listing(ink, QString::fromUtf8(c.shown), c.read);
        FileModes::mendColumn(ink, lines);
        EXPECT_EQ(lines[caseLine].front().text.toStdString(), c.first) << c.shown;
        for (int l = 0; l < caseLine; ++l)
            EXPECT_EQ(lines[size_t(l)][0].text, wholeModes[l]) << c.shown;
    }
}

TEST(FileModes, TheModeReadAgainKeepsTheRestOfItsLine)
{
    QImage ink;
    ListingLines lines = listing(ink, QStringLiteral("-rw-r--r-- 1"),
                          {read(caseLine, QStringLiteral("sr"), 0, 2), read(caseLine, QStringLiteral("ur--r--"), 3, 7),
                           read(caseLine, QStringLiteral("1"), 11, 1)});
    FileModes::mendColumn(ink, lines);
    const auto& words = lines[caseLine];
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text.toStdString(), "-rw-r--r--");
    EXPECT_EQ(words[0].symbols.size(), 10u);
    EXPECT_EQ(words[0].confidence, 100);
    EXPECT_EQ(words[1].text.toStdString(), "1");
}

// The engine may give a mode a line of its own, its box no higher than the letters below the
// dash (xterm's 6x13 draws its dash high): the cells are judged over the whole row, which the
// line with the rest of it shows, and the first dash is put back.
TEST(FileModes, AModeOnALineOfItsOwnIsReadAgainOverItsWholeRow)
{
    QImage ink;
    ListingLines lines = listing(ink, QStringLiteral("-rw-r--r-- 1"), {read(caseLine, QStringLiteral("1"), 11, 1)});
    EngineLines::Word mode = read(caseLine, QStringLiteral("ru-r--r--"), 1, 9);
    const int dashRow = caseLine * lineStep + lineHeight / 2;
    mode.box.setTop(dashRow - 1);
    for (EngineLines::Symbol& symbol : mode.symbols)
        symbol.box.setTop(dashRow - 1);
    lines.insert(lines.begin() + caseLine, {mode});
    FileModes::mendColumn(ink, lines);
    EXPECT_EQ(lines[caseLine].front().text.toStdString(), "-rw-r--r--");
    EXPECT_EQ(lines[caseLine + 1].front().text.toStdString(), "1");
}
