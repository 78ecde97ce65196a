#include "Tarnwick/Platform/Text/FileModes.h"

#include "Tarnwick/Platform/Text/GlyphConsensus.h"
#include "Tarnwick/Platform/Text/TextPage.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarnwick::FileModes {

namespace {

// The file types ls shows first: file, folder, link, character and block device, pipe,
// socket, door.
constexpr QStringView types = u"-dlcbpsD";
// After the nine places, an access list or security context may be marked.
constexpr QStringView marks = u".+@";

struct Place {
    QStringView right;     // what the place may show: its letter, or the set-id and sticky ones
    QStringView alike;     // its letter in the other script of the page, drawn the same
    QStringView mistaken;  // what the engine reads for its letter
    QChar letter;
};

// r, w and x by turns; x's place shows s or S where the set-id bits are, t or T for sticky.
// In small bitmap fonts it takes w for y; reading Russian too, it also takes r for г, w for
// и, у, ш or ы and x for х.
constexpr QStringView readForR = u"tfг";
constexpr QStringView readForW = u"uvyWиушы";
constexpr QStringView cyrillicX = u"хХ";
constexpr Place places[] = {
    {u"r", {}, readForR, u'r'}, {u"w", {}, readForW, u'w'}, {u"xsS", cyrillicX, u"X", u'x'},
    {u"r", {}, readForR, u'r'}, {u"w", {}, readForW, u'w'}, {u"xsS", cyrillicX, u"X", u'x'},
    {u"r", {}, readForR, u'r'}, {u"w", {}, readForW, u'w'}, {u"xtT", cyrillicX, u"X", u'x'},
};

constexpr qsizetype modeLength = qsizetype(std::size(places)) + 1;

// The word with its places mended when it is a file mode; nothing when it is none.
std::optional<QString> asMode(const QString& word)
{
    if (word.size() != modeLength && !(word.size() == modeLength + 1 && marks.contains(word.back())))
        return std::nullopt;
    if (!types.contains(word.front()))
        return std::nullopt;
    QString result = word;
    int right = 0;
    int mistaken = 0;
    for (qsizetype i = 0; i < qsizetype(std::size(places)); ++i) {
        const Place& place = places[i];
        const QChar c = word[i + 1];
        if (c == u'-' || place.right.contains(c)) {
            ++right;
        } else if (place.alike.contains(c)) {
            ++right;
            result[i + 1] = place.letter;
        } else if (place.mistaken.contains(c)) {
            ++mistaken;
            result[i + 1] = place.letter;
        } else {
            return std::nullopt;
        }
    }
    return right > mistaken ? std::optional(result) : std::nullopt;
}

using GlyphConsensus::cellOf;
using GlyphConsensus::columnAt;
using GlyphConsensus::columnsOf;
using Grid = GlyphConsensus::Grid;
using Words = std::vector<EngineLines::Word>;

enum class Ink { blank, dash, glyph };

// What the cell shows: a dash is one stroke at most a fifth of the line high, across at least
// a third of the cell, away from the line's top and bottom (an underscore, a rule's edge).
Ink inkIn(const QImage& ink, const QRect& cell)
{
    const QRect area = cell.intersected(ink.rect());
    QRect inked;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = ink.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] < TextPage::blankLevel)
                inked |= QRect(x, y, 1, 1);
        }
    }
    if (inked.isEmpty())
        return Ink::blank;
    const double middle = (inked.top() + inked.bottom()) / 2.0 - cell.top();
    const bool thin = inked.height() * 5 <= cell.height();
    const bool across = inked.width() * 3 >= cell.width();
    const bool inside = middle >= 0.2 * cell.height() && middle <= 0.8 * cell.height();
    return thin && across && inside ? Ink::dash : Ink::glyph;
}

// The rows of a line's print: from the top of its highest word to the bottom of its lowest.
std::pair<int, int> rowsOf(const Words& words)
{
    QRect all;
    for (const EngineLines::Word& word : words)
        all |= word.box;
    return {all.top(), all.bottom()};
}

// The rows of the terminal's line the engine's line stands on, with those of the other engine
// lines across its middle: the engine may give a mode a line of its own, whose box is then no
// higher than its lower-case letters, and a dash at the top of them (xterm's 6x13 draws it
// there) would count as no dash.
std::pair<int, int> rowsOfRow(const std::vector<Words>& lines, const Words& words)
{
    std::pair<int, int> rows = rowsOf(words);
    const int middle = (rows.first + rows.second) / 2;
    for (const Words& other : lines) {
        if (other.empty() || &other == &words)
            continue;
        const auto [top, bottom] = rowsOf(other);
        if (top <= middle && middle <= bottom)
            rows = {std::min(rows.first, top), std::max(rows.second, bottom)};
    }
    return rows;
}

// The first column of the words that read a whole mode, when two or more agree on it.
std::optional<int> modeColumn(const std::vector<Words>& lines, const Grid& grid)
{
    QHash<int, int> starts;
    for (const Words& words : lines) {
        for (const EngineLines::Word& word : words) {
            const auto [first, last] = columnsOf(word.box, grid);
            if (word.text.size() == modeLength && asMode(word.text) == word.text && last - first + 1 == modeLength)
                ++starts[first];
        }
    }
    std::optional<int> best;
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
        if (it.value() >= 2 && (!best || it.value() > starts.value(*best)))
            best = it.key();
    }
    return best;
}

// The character the engine placed in the column, if one.
std::optional<QChar> readAt(const Words& words, int column, const Grid& grid)
{
    for (const EngineLines::Word& word : words) {
        for (const EngineLines::Symbol& symbol : word.symbols) {
            if (symbol.text.size() == 1 && columnAt((symbol.box.left() + symbol.box.right()) / 2.0, grid) == column)
                return symbol.text[0];
        }
    }
    return std::nullopt;
}

// The ink of a cell, its rows cut to the glyph's, every pixel ink or ground: a bitmap font
// draws a glyph alike, pixel for pixel, wherever it stands.
QImage glyphIn(const QImage& ink, const QRect& cell)
{
    const QRect area = cell.intersected(ink.rect());
    QRect tight;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (ink.constScanLine(y)[x] < TextPage::blankLevel)
                tight |= QRect(area.left(), y, area.width(), 1);
        }
    }
    QImage glyph(tight.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < tight.height(); ++y) {
        for (int x = 0; x < tight.width(); ++x)
            glyph.scanLine(y)[x] = ink.constScanLine(tight.top() + y)[tight.left() + x] < TextPage::blankLevel ? 0 : 255;
    }
    return glyph;
}

// The file types of the modes read whole in the column, each with its glyph.
using TypeGlyphs = std::vector<std::pair<QImage, QChar>>;

// The file type the engine read over the first cell; where it read none, the type of a mode
// read whole whose first cell shows the same glyph (a "d" cut by the picture's edge read as
// "З" on one row, as "d" on the next).
std::optional<QChar> typeAt(const QImage& ink, const QRect& cell, std::optional<QChar> read, const TypeGlyphs& known)
{
    if (read && *read != u'-' && types.contains(*read))
        return read;
    const QImage glyph = glyphIn(ink, cell);
    for (const auto& [seen, type] : known) {
        if (seen == glyph)
            return type;
    }
    return std::nullopt;
}

// The mode the ten cells from the column show, the engine's reading of the words over them
// choosing the file type (typeAt) and x's place's letter; nothing where a cell is blank or
// its type unknown.
std::optional<QString> modeByInk(const QImage& ink, const Words& over, int start, std::pair<int, int> rows,
                                 const Grid& grid, const TypeGlyphs& known)
{
    QString mode;
    for (int i = 0; i < modeLength; ++i) {
        const Ink shown = inkIn(ink, cellOf(start + i, rows.first, rows.second, grid));
        if (shown == Ink::blank)
            return std::nullopt;
        if (shown == Ink::dash) {
            mode += u'-';
            continue;
        }
        const std::optional<QChar> read = readAt(over, start + i, grid);
        if (i == 0) {
            const std::optional<QChar> type = typeAt(ink, cellOf(start, rows.first, rows.second, grid), read, known);
            if (!type)
                return std::nullopt;
            mode += *type;
            continue;
        }
        const Place& place = places[i - 1];
        mode += read && place.right.contains(*read) ? *read : place.letter;
    }
    return mode;
}

// The whole mode read with a letter where its cell shows a dash gets the dash.
QString dashesByInk(const QImage& ink, const QString& mode, int start, std::pair<int, int> rows, const Grid& grid)
{
    QString result = mode;
    for (int i = 0; i < modeLength; ++i) {
        if (inkIn(ink, cellOf(start + i, rows.first, rows.second, grid)) == Ink::dash)
            result[i] = u'-';
    }
    return result;
}

// The mode as a word over its cells, on the baseline of the word it takes the place of.
EngineLines::Word wordOf(const QString& mode, const EngineLines::Word& was, int start, std::pair<int, int> rows,
                         const Grid& grid)
{
    EngineLines::Word word{mode, {}, 100};
    for (int i = 0; i < mode.size(); ++i) {
        const QRect cell = cellOf(start + i, rows.first, rows.second, grid);
        word.symbols.push_back({QString(mode[i]), cell});
        word.box |= cell;
    }
    word.baseline = was.box.center().y() + was.baseline - word.box.center().y();
    return word;
}

// The line's leading words that lie within the mode's cells, as one mode where the ink shows one.
void mendLine(const QImage& ink, Words& words, std::pair<int, int> rows, int start, const Grid& grid,
              const TypeGlyphs& known)
{
    size_t over = 0;
    while (over < words.size() && columnsOf(words[over].box, grid).first >= start
           && columnsOf(words[over].box, grid).second < start + modeLength)
        ++over;
    if (over == 0)
        return;
    const Words read(words.begin(), words.begin() + qsizetype(over));
    if (over == 1 && asMode(words.front().text) == words.front().text) {
        if (words.front().text.size() != modeLength || columnsOf(words.front().box, grid).first != start)
            return;
        const QString mended = dashesByInk(ink, words.front().text, start, rows, grid);
        if (mended != words.front().text)
            words.front() = wordOf(mended, words.front(), start, rows, grid);
        return;
    }
    const std::optional<QString> mode = modeByInk(ink, read, start, rows, grid, known);
    if (!mode || asMode(*mode) != *mode)
        return;
    EngineLines::Word word = wordOf(*mode, words.front(), start, rows, grid);
    words.erase(words.begin(), words.begin() + qsizetype(over));
    words.insert(words.begin(), std::move(word));
}

} // namespace

QString mended(const QString& word)
{
    return asMode(word).value_or(word);
}

void mendColumn(const QImage& ink, std::vector<std::vector<EngineLines::Word>>& lines)
{
    const Grid grid = GlyphConsensus::gridOf(lines);
    if (grid.step <= 0)
        return;
    const std::optional<int> start = modeColumn(lines, grid);
    if (!start)
        return;
    std::vector<std::pair<int, int>> rows;
    for (const Words& words : lines)
        rows.push_back(words.empty() ? std::pair(0, -1) : rowsOfRow(lines, words));
    TypeGlyphs known;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Words& words = lines[i];
        if (!words.empty() && words.front().text.size() == modeLength && asMode(words.front().text) == words.front().text
            && columnsOf(words.front().box, grid).first == *start && words.front().text[0] != u'-')
            known.emplace_back(glyphIn(ink, cellOf(*start, rows[i].first, rows[i].second, grid)), words.front().text[0]);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty())
            mendLine(ink, lines[i], rows[i], *start, grid, known);
    }
}

void mend(std::vector<std::vector<EngineLines::Word>>& lines)
{
    for (std::vector<EngineLines::Word>& words : lines) {
        for (EngineLines::Word& word : words) {
            const std::optional<QString> mode = asMode(word.text);
            if (!mode)
                continue;
            // Sure now: a second reading of the word by itself would only guess again (7x13's
            // "drwxr-xr-x" read alone, enlarged, as "druxr-xr-x").
            word.confidence = 100;
            if (*mode == word.text)
                continue;
            const QString& text = *mode;
            word.text = text;
            if (qsizetype(word.symbols.size()) == text.size()) {
                for (size_t i = 0; i < word.symbols.size(); ++i)
                    word.symbols[i].text = text[qsizetype(i)];
            }
        }
    }
}

} // namespace tarnwick::FileModes
