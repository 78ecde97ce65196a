#include "Tarnwick/Platform/Text/GlyphConsensus.h"

#include "Tarnwick/Platform/Text/GlyphLikeness.h"
#include "Tarnwick/Platform/Text/ScriptFollowing.h"
#include "Tarnwick/Platform/Text/TextPage.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace tarnwick::GlyphConsensus {

namespace {

using Lines = std::vector<std::vector<EngineLines::Word>>;

// How many characters a grid is sought in, and how closely their centres must keep to it
// (the length of their mean direction, with a cell as the full circle): glyphs sit a pixel
// or so off their cell's middle, proportional print's letters anywhere.
constexpr size_t fewestOnGrid = 12;
constexpr double gridAgreement = 0.75;
// Two cells show the same glyph when their ink has the same size, stands on its baseline the
// same way to a row, and, each glyph's darkest pixel taken as full ink, differs by at most
// this much in any pixel (of 255): the ink image stretches each part's contrast by its own
// surroundings, which also shade a glyph's edges a little. Other letters of a small bitmap
// font (c and o, H and M) differ by a few whole pixels.
constexpr int alikeLevels = 64;
// A group settles its cells when this many or more of them, and more than half, were read
// as one character: two of three is enough, as a letter may stand only thrice on a screen.
constexpr int fewestVotes = 2;

using ScriptFollowing::Script;

// Latin and Cyrillic letters that a font draws with one glyph, Latin first: no picture tells
// them apart, only the word they stand in does.
constexpr std::array<std::pair<char16_t, char16_t>, 20> drawnAlike{{
    {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'o', u'о'}, {u'p', u'р'}, {u'x', u'х'}, {u'y', u'у'},
    {u'ë', u'ё'}, {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'},
    {u'M', u'М'}, {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Ë', u'Ё'},
}};

// The letter drawn alike with the character in the script; nothing when there is none.
std::optional<QChar> alikeIn(QChar c, Script script)
{
    for (const auto& [latin, cyrillic] : drawnAlike) {
        if (c == QChar(latin) || c == QChar(cyrillic))
            return QChar(script == Script::latin ? latin : cyrillic);
    }
    return std::nullopt;
}

// What a reading shows: its glyph, one for letters drawn alike in both scripts.
QString shapeOf(const QString& text)
{
    if (text.size() != 1)
        return text;
    return QString(alikeIn(text[0], Script::latin).value_or(text[0]));
}

double boxCentre(const QRect& box)
{
    return (box.left() + box.right() + 1) / 2.0;
}

// The median width of a character, from words of three or more: a little less than the
// grid's step, as the outer glyphs' side bearings are not counted.
std::optional<double> characterWidth(const Lines& lines)
{
    std::vector<double> widths;
    for (const auto& words : lines) {
        for (const EngineLines::Word& word : words) {
            if (word.symbols.size() >= 3)
                widths.push_back(double(word.box.width()) / double(word.symbols.size()));
        }
    }
    if (widths.empty())
        return std::nullopt;
    std::nth_element(widths.begin(), widths.begin() + qsizetype(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

// A cell of the grid as the engine read it: its column, and the characters it gave there.
struct Cell {
    int column = 0;
    QString text;
    std::vector<EngineLines::Symbol> symbols;
};

// The word's characters by cell, left to right; nothing when they do not follow the grid.
// The engine places the characters within a word only roughly ("1i" of "1ib32" over one
// cell), the word itself to the pixel: a word of as many characters as the cells its ink
// spans has one in each.
std::optional<std::vector<Cell>> cellsOf(const EngineLines::Word& word, const Grid& grid)
{
    const int first = columnAt(word.box.left() + 0.5, grid);
    const int last = columnAt(word.box.right() + 0.5, grid);
    const bool spansItsCharacters = last - first + 1 == int(word.symbols.size());
    std::vector<Cell> cells;
    for (const EngineLines::Symbol& symbol : word.symbols) {
        if (symbol.text.isEmpty() || symbol.box.isEmpty())
            return std::nullopt;
        // A symbol boxed over several cells (the engine's last one of "systemd-resol" over
        // the "ved" it also read as a word of its own) stands where its ink begins.
        const double at = symbol.box.width() > 2.5 * grid.step ? symbol.box.left() + grid.step / 2 : boxCentre(symbol.box);
        const int column = spansItsCharacters ? first + int(cells.size()) : columnAt(at, grid);
        if (!cells.empty() && column < cells.back().column)
            return std::nullopt;
        if (!cells.empty() && column == cells.back().column) {
            // One glyph the engine took for two ("b" as "65"): the cell holds both readings
            // until its group settles it.
            cells.back().text += symbol.text;
            cells.back().symbols.push_back(symbol);
            continue;
        }
        cells.push_back({column, symbol.text, {symbol}});
    }
    // Two characters over one cell stand for one glyph only where the cells follow each other
    // without a gap; otherwise the engine may have put two glyphs' readings there.
    const bool merged = cells.size() < word.symbols.size();
    if (merged && cells.back().column - cells.front().column + 1 != int(cells.size()))
        return std::nullopt;
    return cells;
}

// The ink of one cell cut to its tight box, as darkness up to 255 at its darkest pixel, and
// where that box stands against the baseline.
struct Glyph {
    QImage ink;
    int belowBaseline = 0;  // the box's bottom row less the baseline's
};

class InkedRows {
public:
    InkedRows(const QImage& ink, int left, int right) : m_inked(size_t(ink.height()), false)
    {
        left = std::clamp(left, 0, ink.width());
        right = std::clamp(right, left, ink.width());
        for (int y = 0; y < ink.height(); ++y) {
            const uchar* row = ink.constScanLine(y);
            m_inked[size_t(y)] = std::any_of(row + left, row + right, [](uchar level) { return level < TextPage::blankLevel; });
        }
    }

    // The run of inked rows [top, bottom) through the row; empty when the row is blank.
    std::pair<int, int> runThrough(int y) const
    {
        if (y < 0 || y >= int(m_inked.size()) || !m_inked[size_t(y)])
            return {y, y};
        int top = y;
        int bottom = y + 1;
        while (top > 0 && m_inked[size_t(top - 1)])
            --top;
        while (bottom < int(m_inked.size()) && m_inked[size_t(bottom)])
            ++bottom;
        return {top, bottom};
    }

private:
    std::vector<bool> m_inked;
};

std::optional<Glyph> glyphOf(const QImage& ink, const QRect& cell, int baseline)
{
    const QRect area = cell.intersected(ink.rect());
    QRect tight;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = ink.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] < TextPage::blankLevel)
                tight |= QRect(x, y, 1, 1);
        }
    }
    if (tight.isEmpty())
        return std::nullopt;
    QImage darkness = ink.copy(tight);
    int darkest = 0;
    for (int y = 0; y < darkness.height(); ++y) {
        const uchar* row = darkness.constScanLine(y);
        for (int x = 0; x < darkness.width(); ++x)
            darkest = std::max(darkest, 255 - int(row[x]));
    }
    for (int y = 0; y < darkness.height(); ++y) {
        uchar* row = darkness.scanLine(y);
        for (int x = 0; x < darkness.width(); ++x)
            row[x] = uchar((255 - int(row[x])) * 255 / darkest);
    }
    return Glyph{darkness, tight.bottom() - baseline};
}

// How far apart two glyphs are: the largest difference of a pixel; nothing when their boxes
// differ or stand otherwise against the baseline.
std::optional<int> distance(const Glyph& a, const Glyph& b)
{
    if (a.ink.size() != b.ink.size() || std::abs(a.belowBaseline - b.belowBaseline) > 1)
        return std::nullopt;
    int largest = 0;
    for (int y = 0; y < a.ink.height(); ++y) {
        const uchar* rowA = a.ink.constScanLine(y);
        const uchar* rowB = b.ink.constScanLine(y);
        for (int x = 0; x < a.ink.width(); ++x)
            largest = std::max(largest, std::abs(int(rowA[x]) - int(rowB[x])));
    }
    return largest;
}

// Where a cell of a word stands: which word, which of its cells.
struct Place {
    size_t line = 0;
    size_t word = 0;
    size_t cell = 0;
};

struct GlyphGroup {
    Glyph glyph;
    std::vector<Place> places;
    QRect cell;  // the first place's cell, in pixels of the ink image
};

using PageCells = std::vector<std::vector<std::vector<Cell>>>;

// How much more a glyph must look like one character than like another to be taken for it
// by its shape: a face's own way with a character (DejaVu's dotted zero) costs less.
constexpr double plainlyLike = 0.1;

// How much more the glyph looks like one character than like another.
double leaning(const GlyphGroup& group, QChar to, QChar from)
{
    return GlyphLikeness::likeness(group.glyph.ink, to) - GlyphLikeness::likeness(group.glyph.ink, from);
}

// The glyph most of the group's cells were read as, when they settle it, and the character
// they read it as most often.
struct Verdict {
    QString shape;
    QString character;
    QHash<QString, int> votes;  // how many cells were read as each character
    // Its glyph read alone chose it, a letter of the script around it: the group's letters
    // read in the other script take it.
    bool byItsGlyph = false;
};

std::optional<Verdict> verdict(const GlyphGroup& group, const PageCells& cells)
{
    QHash<QString, int> shapes;
    QHash<QString, int> characters;
    for (const Place& place : group.places) {
        const QString& text = cells[place.line][place.word][place.cell].text;
        ++shapes[shapeOf(text)];
        ++characters[text];
    }
    const auto best = std::max_element(shapes.cbegin(), shapes.cend());
    if (best.key().size() != 1 || best.value() < fewestVotes || 2 * best.value() <= int(group.places.size()))
        return std::nullopt;
    QString character;
    int most = 0;
    for (auto it = characters.cbegin(); it != characters.cend(); ++it) {
        if (shapeOf(it.key()) == best.key() && (it.value() > most || (it.value() == most && it.key() < character))) {
            most = it.value();
            character = it.key();
        }
    }
    return Verdict{best.key(), character, characters};
}

// The cells as their groups would have them.
PageCells proposals(const std::vector<GlyphGroup>& groups, const std::vector<std::optional<Verdict>>& verdicts,
                    const PageCells& cells)
{
    PageCells proposed = cells;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const Place& place : groups[g].places) {
            Cell& cell = proposed[place.line][place.word][place.cell];
            if (verdicts[g] && shapeOf(cell.text) != verdicts[g]->shape)
                cell.text = verdicts[g]->character;
        }
    }
    return proposed;
}

std::optional<QChar> letterOf(const Cell& cell)
{
    if (cell.text.size() != 1 || ScriptFollowing::scriptOf(cell.text[0]) == Script::none)
        return std::nullopt;
    return cell.text[0];
}

// The cells of the run of letters, each in the column after the one before, that the word's
// cell stands in: [first, last].
std::pair<size_t, size_t> letterRun(const std::vector<Cell>& word, size_t at)
{
    size_t first = at;
    size_t last = at;
    while (first > 0 && letterOf(word[first - 1]) && word[first - 1].column + 1 == word[first].column)
        --first;
    while (last + 1 < word.size() && letterOf(word[last + 1]) && word[last].column + 1 == word[last + 1].column)
        ++last;
    return {first, last};
}

// How many of the run's letters that only one script has are in each script: Latin, then
// Cyrillic. The cell itself is left out.
std::pair<int, int> scriptsAround(const std::vector<Cell>& word, size_t at)
{
    const auto [first, last] = letterRun(word, at);
    int latin = 0;
    int cyrillic = 0;
    for (size_t i = first; i <= last; ++i) {
        if (i == at || alikeIn(word[i].text[0], Script::latin))
            continue;
        const QChar c = word[i].text[0];
        latin += ScriptFollowing::scriptOf(c) == Script::latin;
        cyrillic += ScriptFollowing::scriptOf(c) == Script::cyrillic;
    }
    return {latin, cyrillic};
}

// Whether the group's character may stand for the cell as read, the other cells of its word
// as their groups would have them. The engine mistakes a glyph for one of another kind more
// readily than its likes show. A letter among letters stays a letter: the Cyrillic З of
// "Заметки" is no 3 for the 3s of the times beside it, the l of "xlsx" no 1 for the "1s"
// that ls was read as. It takes a letter of the other script only where its likes were read
// so at least twice as often as it was, and its word's other letters are not two or more of
// its own script alone: the п of "апр" is no n for three п of "список" read in Latin, the w
// of "drwxr" no ы for the w of "-rw-" read so. A digit or sign may become the letter its
// likes show ("1ib32"). A letter becomes a sign, no digit or letter, where its likes were read
// as that sign at least twice as often as as the letter: no font draws a sign like a letter,
// and the engine reads a sign in a word as one ("/dev" as "fdev", "Use%" as "Useй").
bool mayStandFor(const Cell& asRead, const std::vector<Cell>& word, size_t at, const Verdict& verdict)
{
    const std::optional<QChar> letter = letterOf(asRead);
    if (!letter)
        return true;
    const auto [first, last] = letterRun(word, at);
    if (first == last)
        return true;
    const QString& character = verdict.character;
    const bool sign = character.size() == 1 && !character[0].isLetterOrNumber();
    if (sign)
        return verdict.votes.value(character) >= 2 * verdict.votes.value(asRead.text);
    const Script script = character.size() == 1 ? ScriptFollowing::scriptOf(character[0]) : Script::none;
    const Script own = ScriptFollowing::scriptOf(*letter);
    if (script == Script::none)
        return false;
    if (script == own || alikeIn(character[0], Script::latin))
        return true;
    const auto [latin, cyrillic] = scriptsAround(word, at);
    const int ofOwn = own == Script::latin ? latin : cyrillic;
    const int ofOther = own == Script::latin ? cyrillic : latin;
    if (ofOwn >= 2 && ofOther == 0)
        return false;
    return verdict.votes.value(character) >= 2 * verdict.votes.value(asRead.text);
}

// Whether a Latin letter among letters is the digit its likes were read as after all: most of
// its likes not read as letters were read as that digit, its glyph read alone is that digit,
// and it does not plainly look more like the letter ("sdal" for "sda1", "extd" for "ext4";
// 6x13's S, alone a 5 too, looks like an S). Names of devices and versions hold digits among
// Latin letters; a Cyrillic word hardly ever does, and its З is drawn as a 3 ("Заметки"). A
// letter drawn alike in both scripts may be either ("84K" read as "8АК"). The l of
// "xlsx", read alone, is an l, however often "ls" was read as "1s"; 6x13's l, read as "]"
// and "1" beside "Sl", is no 1 in "journal" for reading alone as one.
bool digitAlone(const Cell& asRead, const GlyphGroup& group, const Verdict& verdict,
                const std::function<QString()>& readAlone)
{
    const bool digit = verdict.character.size() == 1 && verdict.character[0].isDigit();
    const std::optional<QChar> letter = letterOf(asRead);
    if (!digit || !letter || (ScriptFollowing::scriptOf(*letter) != Script::latin && !alikeIn(*letter, Script::latin)))
        return false;
    int notLetters = 0;
    for (auto it = verdict.votes.cbegin(); it != verdict.votes.cend(); ++it) {
        if (it.key().size() != 1 || ScriptFollowing::scriptOf(it.key()[0]) == Script::none)
            notLetters += it.value();
    }
    return 2 * verdict.votes.value(verdict.character) >= notLetters && shapeOf(readAlone()) == verdict.shape
        && leaning(group, *letter, verdict.character[0]) < plainlyLike;
}

// The letter drawn alike in both scripts written in the one its run leans to by the letters
// only one script has; nothing when it is written so, or they lean to neither.
std::optional<QString> inItsScript(const std::vector<Cell>& word, size_t at)
{
    const std::optional<QChar> letter = letterOf(word[at]);
    if (!letter || !alikeIn(*letter, Script::latin))
        return std::nullopt;
    const auto [latin, cyrillic] = scriptsAround(word, at);
    if (latin == cyrillic)
        return std::nullopt;
    const QChar written = *alikeIn(*letter, latin > cyrillic ? Script::latin : Script::cyrillic);
    return written == *letter ? std::nullopt : std::optional<QString>(QString(written));
}

// The script most of the page's letters that only one script has are read in; none when
// neither has more.
Script pageScript(const PageCells& cells)
{
    int latin = 0;
    int cyrillic = 0;
    for (const auto& words : cells) {
        for (const auto& word : words) {
            for (const Cell& cell : word) {
                const std::optional<QChar> letter = letterOf(cell);
                if (!letter || alikeIn(*letter, Script::latin))
                    continue;
                latin += ScriptFollowing::scriptOf(*letter) == Script::latin;
                cyrillic += ScriptFollowing::scriptOf(*letter) == Script::cyrillic;
            }
        }
    }
    return latin == cyrillic ? Script::none : latin > cyrillic ? Script::latin : Script::cyrillic;
}

// A glyph's reading alone as a letter or digit that may stand where its likes do: a letter in
// the script of the letters around them, or of the page's where they have none (the engine
// reads a lone 6 as Б as readily as a lone G as G).
std::optional<QString> aloneOnPage(const QString& alone, Script script)
{
    if (alone.size() != 1 || !alone[0].isLetterOrNumber())
        return std::nullopt;
    if (ScriptFollowing::scriptOf(alone[0]) == Script::none)
        return alone;
    if (const std::optional<QChar> alike = alikeIn(alone[0], script); alike && script != Script::none)
        return QString(*alike);
    if (ScriptFollowing::scriptOf(alone[0]) != script)
        return std::nullopt;
    return alone;
}

// Each group's glyph read alone, read once, when first asked for.
class AloneReadings {
public:
    AloneReadings(const std::vector<GlyphGroup>& groups, const ReadAlone& readAlone)
        : m_groups(groups), m_readAlone(readAlone), m_read(groups.size())
    {
    }

    // Nothing where no reading alone is at hand.
    const QString& operator()(size_t group) const
    {
        if (!m_readAlone) {
            static const QString none;
            return none;
        }
        if (!m_read[group])
            m_read[group] = m_readAlone(m_groups[group].cell);
        return *m_read[group];
    }

private:
    const std::vector<GlyphGroup>& m_groups;
    const ReadAlone& m_readAlone;
    mutable std::vector<std::optional<QString>> m_read;
};

// The script of the letters around a group's cells, or else the page's.
Script scriptOfGroup(const GlyphGroup& group, const PageCells& cells, Script page)
{
    int latin = 0;
    int cyrillic = 0;
    for (const Place& place : group.places) {
        const auto [l, c] = scriptsAround(cells[place.line][place.word], place.cell);
        latin += l;
        cyrillic += c;
    }
    return latin == cyrillic ? page : latin > cyrillic ? Script::latin : Script::cyrillic;
}

// Whether the verdict is a letter of the script around its group's cells, its glyph alone read
// so: it then stands for the group's letters read in the other script.
bool inScriptAround(const Verdict& verdict, const GlyphGroup& group, const PageCells& cells, Script page)
{
    if (verdict.character.size() != 1)
        return false;
    const Script script = ScriptFollowing::scriptOf(verdict.character[0]);
    return script != Script::none && script == scriptOfGroup(group, cells, page);
}

// A group settled as a letter of one script, where the letters around its cells, or else the
// page's, are of the other ("Dec" read as "Пес" five times of six in 7x13), takes the letter
// its glyph reads as alone, where that is in their script and one of its own readings.
void inTheirScript(const std::vector<GlyphGroup>& groups, std::vector<std::optional<Verdict>>& verdicts,
                   const AloneReadings& alone, const PageCells& cells)
{
    const Script page = pageScript(cells);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!verdicts[g] || verdicts[g]->character.size() != 1)
            continue;
        const QChar letter = verdicts[g]->character[0];
        const Script script = ScriptFollowing::scriptOf(letter);
        const Script around = scriptOfGroup(groups[g], cells, page);
        if (script == Script::none || around == Script::none || script == around || alikeIn(letter, Script::latin))
            continue;
        const std::optional<QString> reading = aloneOnPage(alone(g), around);
        if (reading && ScriptFollowing::scriptOf((*reading)[0]) == around && verdicts[g]->votes.value(*reading) > 0) {
            verdicts[g]->shape = shapeOf(*reading);
            verdicts[g]->character = *reading;
            verdicts[g]->byItsGlyph = true;
        }
    }
}

// Whether the glyph looks plainly more like the character than like any of the others.
bool looksMostLike(const GlyphGroup& group, QChar character, const QStringList& others)
{
    return std::all_of(others.begin(), others.end(), [&](const QString& other) {
        return other.size() == 1 && leaning(group, character, other[0]) >= plainlyLike;
    });
}

// A letter read alone in the case its likes were read in most often, where they were read in
// either: alone, no other letters show its height (7x13's f alone as F, though read as f
// twice and as F once).
QString inCaseRead(const QString& alone, const QHash<QString, int>& shapes)
{
    if (alone.size() != 1 || !alone[0].isLetter())
        return alone;
    QString most = alone;
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        if (it.key().size() == 1 && it.key()[0].toLower() == alone[0].toLower() && it.value() > shapes.value(shapeOf(most)))
            most = it.key();
    }
    return most;
}

// Groups whose cells were read as one character no more often than as others ("ext4" as
// "extd" beside "84K", 7x13's G as 6 four times and as G three) take the reading their glyph
// gives alone, where that is one of their own readings, or where the glyph plainly looks more
// like it than like any of them (7x13's 4, read as А and d, alone as 4).
void tiesBroken(const std::vector<GlyphGroup>& groups, std::vector<std::optional<Verdict>>& verdicts,
                const AloneReadings& alone, const PageCells& cells)
{
    const Script page = pageScript(cells);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (verdicts[g] || groups[g].places.size() < 2)
            continue;
        QHash<QString, int> shapes;
        QHash<QString, int> characters;
        for (const Place& place : groups[g].places) {
            const QString& text = cells[place.line][place.word][place.cell].text;
            ++shapes[shapeOf(text)];
            ++characters[text];
        }
        const QString shape = shapeOf(inCaseRead(alone(g), shapes));
        const int votes = shapes.value(shape);
        if (shape.size() != 1 || (votes == 0 && !looksMostLike(groups[g], shape[0], shapes.keys())))
            continue;
        QString character;
        int best = 0;
        for (auto it = characters.cbegin(); it != characters.cend(); ++it) {
            if (shapeOf(it.key()) == shape && (it.value() > best || (it.value() == best && it.key() < character))) {
                best = it.value();
                character = it.key();
            }
        }
        verdicts[g] = Verdict{shape, character.isEmpty() ? alone(g) : character, characters};
        verdicts[g]->byItsGlyph = inScriptAround(*verdicts[g], groups[g], cells, page);
    }
}

// The Latin letters a font may draw like a digit, which the engine takes for it.
QString drawnLikeDigit(QChar digit)
{
    switch (digit.unicode()) {
    case u'0': return QStringLiteral("OD");
    case u'2': return QStringLiteral("Z");
    case u'5': return QStringLiteral("S");
    case u'6': return QStringLiteral("Gb");
    case u'8': return QStringLiteral("B");
    case u'9': return QStringLiteral("g");
    default: return {};
    }
}

// Unlike glyphs settled as one digit that read alone as it too (6x13's S and 5 as 5, 9x15's G
// and 6 as 6), parted by their shapes: the glyph that looks most like the digit keeps it; one
// that looks plainly more like a Latin letter drawn like it, or read so in its cells, and more
// so than the keeper does, takes that letter, among Latin letters only.
std::vector<std::pair<size_t, QString>> partedByShape(const std::vector<GlyphGroup>& groups,
                                                      const std::vector<size_t>& settledAlike, QChar digit,
                                                      const PageCells& cells,
                                                      const std::function<Script(const GlyphGroup&)>& scriptAround)
{
    constexpr double plainly = 0.05;
    constexpr double beyondTheKeeper = 0.1;
    const auto lettersFor = [&](size_t g) {
        QString letters = drawnLikeDigit(digit);
        for (const Place& place : groups[g].places) {
            const std::optional<QChar> letter = letterOf(cells[place.line][place.word][place.cell]);
            if (letter && ScriptFollowing::scriptOf(*letter) == Script::latin && !letters.contains(*letter))
                letters += *letter;
        }
        return letters;
    };
    const auto mostLike = [&](size_t g) {
        std::pair<double, QChar> best{-1, QChar()};
        for (const QChar letter : lettersFor(g))
            best = std::max(best, std::pair{leaning(groups[g], letter, digit), letter});
        return best;
    };
    std::vector<std::pair<double, QChar>> leanings;
    for (const size_t g : settledAlike)
        leanings.push_back(mostLike(g));
    const size_t keeper = size_t(std::min_element(leanings.begin(), leanings.end(), [](const auto& a, const auto& b) {
                                     return a.first < b.first;
                                 }) - leanings.begin());
    std::vector<std::pair<size_t, QString>> parted;
    for (size_t i = 0; i < settledAlike.size(); ++i) {
        const size_t g = settledAlike[i];
        if (i == keeper || scriptAround(groups[g]) == Script::cyrillic)
            continue;
        const auto [lean, letter] = leanings[i];
        if (!letter.isNull() && lean >= plainly
            && lean - leaning(groups[settledAlike[keeper]], letter, digit) >= beyondTheKeeper)
            parted.emplace_back(g, QString(letter));
    }
    return parted;
}

// Whether each of the group's cells stands beside a letter of its word.
bool amongLetters(const GlyphGroup& group, const PageCells& cells)
{
    return std::all_of(group.places.begin(), group.places.end(), [&](const Place& place) {
        const auto [first, last] = letterRun(cells[place.line][place.word], place.cell);
        return first != last;
    });
}

// Whether most of the group's cells were read as the verdict's character, not a tie broken.
bool byMostOfItsCells(const GlyphGroup& group, const Verdict& verdict)
{
    return 2 * verdict.votes.value(verdict.character) > int(group.places.size());
}

// Unlike glyphs settled as one digit, one by most of its cells and another only by its glyph
// read alone breaking a tie (6x13's l of "Sl", read as ], 1 and l, beside its 1 read as 1
// sixteen times of sixteen): a font draws a digit with one glyph, so the other, standing
// among letters, takes the Latin letter read most often in its cells.
std::vector<std::pair<size_t, QString>> partedByVotes(const std::vector<GlyphGroup>& groups,
                                                      const std::vector<std::optional<Verdict>>& verdicts,
                                                      const std::vector<size_t>& settledAlike, const PageCells& cells,
                                                      const std::function<Script(const GlyphGroup&)>& scriptAround)
{
    const auto byMost = [&](size_t g) { return byMostOfItsCells(groups[g], *verdicts[g]); };
    if (std::none_of(settledAlike.begin(), settledAlike.end(), byMost))
        return {};
    // Its neighbours as their groups have them: the engine reads 6x13's S as 5 as often.
    const PageCells proposed = proposals(groups, verdicts, cells);
    std::vector<std::pair<size_t, QString>> parted;
    for (const size_t g : settledAlike) {
        if (byMost(g) || scriptAround(groups[g]) == Script::cyrillic || !amongLetters(groups[g], proposed))
            continue;
        QString letter;
        int most = 0;
        for (auto it = verdicts[g]->votes.cbegin(); it != verdicts[g]->votes.cend(); ++it) {
            const QString& read = it.key();
            if (read.size() != 1 || ScriptFollowing::scriptOf(read[0]) != Script::latin)
                continue;
            if (it.value() > most || (it.value() == most && read < letter)) {
                most = it.value();
                letter = read;
            }
        }
        if (!letter.isEmpty())
            parted.emplace_back(g, letter);
    }
    return parted;
}

// The verdicts of groups of unlike glyphs settled as one digit, mended by their glyphs read
// alone: where one of them keeps that digit (reads as it, or as nothing that may stand on the
// page), the others take the letter or digit they read as; else by their shapes, then by their
// votes. (Letters settled alike are left: the engine's misreadings of one letter for another,
// w as ы, read no better alone.)
void parted(const std::vector<GlyphGroup>& groups, std::vector<std::optional<Verdict>>& verdicts, const AloneReadings& alone,
            const PageCells& cells)
{
    const Script page = pageScript(cells);
    const auto scriptAround = [&](const GlyphGroup& group) { return scriptOfGroup(group, cells, page); };
    const auto settledAlike = [&] {
        QHash<QString, std::vector<size_t>> byShape;
        for (size_t g = 0; g < groups.size(); ++g) {
            if (verdicts[g] && verdicts[g]->shape.size() == 1 && verdicts[g]->shape[0].isDigit())
                byShape[verdicts[g]->shape].push_back(g);
        }
        byShape.removeIf([](const auto& alike) { return alike.value().size() < 2; });
        return byShape;
    };
    const auto settle = [&](const std::vector<std::pair<size_t, QString>>& others) {
        for (const auto& [g, reading] : others) {
            verdicts[g]->shape = shapeOf(reading);
            verdicts[g]->character = reading;
        }
    };
    const QHash<QString, std::vector<size_t>> byShape = settledAlike();
    for (auto it = byShape.cbegin(); it != byShape.cend(); ++it) {
        bool kept = false;
        std::vector<std::pair<size_t, QString>> others;
        for (const size_t g : it.value()) {
            const std::optional<QString> reading = aloneOnPage(alone(g), scriptAround(groups[g]));
            if (!reading || shapeOf(*reading) == it.key())
                kept = true;
            else
                others.emplace_back(g, *reading);
        }
        if (!kept)
            continue;
        if (others.empty())
            others = partedByShape(groups, it.value(), it.key()[0], cells, scriptAround);
        settle(others);
    }
    // Then by the votes, with the letters beside them parted already (6x13's S, read as 5).
    for (const std::vector<size_t>& alike : settledAlike())
        settle(partedByVotes(groups, verdicts, alike, cells, scriptAround));
}

// The digits a glyph of the page settled, most of its cells read so: a font draws each with
// one glyph.
QSet<QChar> digitsSettled(const std::vector<GlyphGroup>& groups, const std::vector<std::optional<Verdict>>& verdicts)
{
    QSet<QChar> digits;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::optional<Verdict>& v = verdicts[g];
        if (v && v->shape.size() == 1 && v->shape[0].isDigit() && byMostOfItsCells(groups[g], *v))
            digits.insert(v->shape[0]);
    }
    return digits;
}

// A glyph too seldom on the page to settle, read as a digit that an unlike glyph settled and
// alone as something else, is some other digit: the one no glyph settled that it looks
// plainly more like ("7060" read as "7050" beside 5s read as 5, its lone 6 alone as Б).
void byElimination(const std::vector<GlyphGroup>& groups, std::vector<std::optional<Verdict>>& verdicts,
                   const AloneReadings& alone, const PageCells& cells)
{
    const QSet<QChar> settled = digitsSettled(groups, verdicts);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (verdicts[g])
            continue;
        QHash<QString, int> reads;
        for (const Place& place : groups[g].places)
            ++reads[cells[place.line][place.word][place.cell].text];
        if (reads.size() != 1 || reads.cbegin().key().size() != 1)
            continue;
        const QChar read = reads.cbegin().key()[0];
        if (!read.isDigit() || !settled.contains(read) || alone(g) == QString(read))
            continue;
        std::pair<double, QChar> best{-1, QChar()};
        for (char16_t d = u'0'; d <= u'9'; ++d) {
            if (!settled.contains(QChar(d)))
                best = std::max(best, std::pair{leaning(groups[g], QChar(d), read), QChar(d)});
        }
        if (best.first >= plainlyLike)
            verdicts[g] = Verdict{QString(best.second), QString(best.second), reads};
    }
}

// The group most like the glyph, so that the order the cells come in does not decide it;
// none when no group is alike.
std::optional<size_t> likestGroup(const std::vector<GlyphGroup>& groups, const Glyph& glyph)
{
    std::optional<size_t> likest;
    int nearest = alikeLevels + 1;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::optional<int> apart = distance(groups[g].glyph, glyph);
        if (apart && *apart < nearest) {
            nearest = *apart;
            likest = g;
        }
    }
    return likest;
}

} // namespace

int columnAt(double x, const Grid& grid)
{
    return int(std::floor((x - grid.origin) / grid.step + 0.5));
}

std::pair<int, int> columnsOf(const QRect& box, const Grid& grid)
{
    const double inset = grid.step / 3;
    return {columnAt(box.left() + inset, grid), columnAt(box.right() - inset, grid)};
}

QRect cellOf(int column, int top, int bottom, const Grid& grid)
{
    const int left = int(std::lround(grid.origin + (column - 0.5) * grid.step));
    const int right = int(std::lround(grid.origin + (column + 0.5) * grid.step));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom));
}

Grid gridOf(const Lines& lines)
{
    std::vector<double> centres;
    for (const auto& words : lines) {
        for (const EngineLines::Word& word : words) {
            for (const EngineLines::Symbol& symbol : word.symbols) {
                if (symbol.text.size() == 1 && !symbol.box.isEmpty())
                    centres.push_back(boxCentre(symbol.box));
            }
        }
    }
    const std::optional<double> width = characterWidth(lines);
    if (centres.size() < fewestOnGrid || !width || *width < 2)
        return {};
    // The step lies a little above the median character width; its half or double, which
    // centres also agree with in part, lie well outside the range searched.
    Grid best;
    double bestAgreement = 0;
    for (double step = 0.85 * *width; step <= 1.3 * *width; step += 0.005) {
        double c = 0;
        double s = 0;
        for (const double x : centres) {
            const double angle = 2 * std::numbers::pi * x / step;
            c += std::cos(angle);
            s += std::sin(angle);
        }
        const double agreement = std::hypot(c, s) / double(centres.size());
        if (agreement > bestAgreement) {
            bestAgreement = agreement;
            best = {step, step * std::atan2(s, c) / (2 * std::numbers::pi)};
        }
    }
    return bestAgreement >= gridAgreement ? best : Grid();
}

void settle(const QImage& ink, Lines& lines, const ReadAlone& readAlone)
{
    const Grid grid = gridOf(lines);
    if (grid.step <= 0)
        return;
    int left = ink.width();
    int right = 0;
    for (const auto& words : lines) {
        for (const EngineLines::Word& word : words) {
            left = std::min(left, word.box.left());
            right = std::max(right, word.box.right() + 1);
        }
    }
    const InkedRows rows(ink, left, right);
    const auto cellArea = [&](int column, const std::pair<int, int>& run) {
        return cellOf(column, run.first, run.second - 1, grid);
    };
    PageCells cells(lines.size());
    std::vector<GlyphGroup> groups;
    for (size_t l = 0; l < lines.size(); ++l) {
        cells[l].resize(lines[l].size());
        for (size_t w = 0; w < lines[l].size(); ++w) {
            const EngineLines::Word& word = lines[l][w];
            QString joined;
            for (const EngineLines::Symbol& symbol : word.symbols)
                joined += symbol.text;
            std::optional<std::vector<Cell>> wordCells = joined == word.text ? cellsOf(word, grid) : std::nullopt;
            const std::pair<int, int> run = rows.runThrough(word.box.center().y());
            if (!wordCells || run.second <= run.first)
                continue;
            // A character read over a blank cell stands for no glyph ("12%" for " 1%", "«84K"
            // for " 84K"): it goes, unless the word has no glyph at all.
            std::vector<Cell> inked;
            std::vector<Glyph> glyphs;
            for (Cell& cell : *wordCells) {
                if (std::optional<Glyph> glyph = glyphOf(ink, cellArea(cell.column, run), word.baseline)) {
                    inked.push_back(std::move(cell));
                    glyphs.push_back(std::move(*glyph));
                }
            }
            if (inked.empty())
                continue;
            cells[l][w] = std::move(inked);
            for (size_t c = 0; c < glyphs.size(); ++c) {
                const QRect area = cellArea(cells[l][w][c].column, run);
                std::optional<Glyph> glyph = std::move(glyphs[c]);
                if (const std::optional<size_t> likest = likestGroup(groups, *glyph))
                    groups[*likest].places.push_back({l, w, c});
                else
                    groups.push_back({std::move(*glyph), {{l, w, c}}, area});
            }
        }
    }
    // Whether each cell's group settled it, and whether that changed it.
    std::vector<std::vector<std::vector<bool>>> agreed(lines.size());
    std::vector<std::vector<bool>> changed(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
        for (const auto& wordCells : cells[l])
            agreed[l].emplace_back(wordCells.size(), false);
        changed[l].assign(cells[l].size(), false);
    }
    const auto rewrite = [&](const Place& place, const QString& character) {
        Cell& cell = cells[place.line][place.word][place.cell];
        QRect box;
        for (const EngineLines::Symbol& symbol : cell.symbols)
            box |= symbol.box;
        cell.text = character;
        cell.symbols = {{character, box, true}};
        changed[place.line][place.word] = true;
    };
    // Each group judged by the cells as the engine read them, not as other groups settled them.
    const PageCells read = cells;
    std::vector<std::optional<Verdict>> verdicts;
    for (const GlyphGroup& group : groups)
        verdicts.push_back(verdict(group, read));
    const AloneReadings alone(groups, readAlone);
    if (readAlone) {
        tiesBroken(groups, verdicts, alone, read);
        inTheirScript(groups, verdicts, alone, read);
        parted(groups, verdicts, alone, read);
        byElimination(groups, verdicts, alone, read);
    }
    const PageCells proposed = proposals(groups, verdicts, read);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!verdicts[g])
            continue;
        for (const Place& place : groups[g].places) {
            const Cell& asRead = read[place.line][place.word][place.cell];
            // A reading of the glyph in either script stands: its word tells the script.
            if (shapeOf(asRead.text) != verdicts[g]->shape) {
                const bool inItsScript = verdicts[g]->byItsGlyph && letterOf(asRead);
                if (!inItsScript && !mayStandFor(asRead, proposed[place.line][place.word], place.cell, *verdicts[g])
                    && !digitAlone(asRead, groups[g], *verdicts[g], [&] { return alone(g); }))
                    continue;
                rewrite(place, verdicts[g]->character);
            }
            agreed[place.line][place.word][place.cell] = true;
            for (EngineLines::Symbol& symbol : cells[place.line][place.word][place.cell].symbols)
                symbol.settled = true;
        }
    }
    for (size_t l = 0; l < cells.size(); ++l) {
        for (size_t w = 0; w < cells[l].size(); ++w) {
            for (size_t c = 0; c < cells[l][w].size(); ++c) {
                if (const std::optional<QString> letter = inItsScript(cells[l][w], c))
                    rewrite({l, w, c}, *letter);
            }
        }
    }
    // The cells (from, to) as their groups settled them, when every one holds such a glyph.
    const auto passedOver = [&](int from, int to, const std::pair<int, int>& run, int baseline) -> std::optional<std::vector<Cell>> {
        std::vector<Cell> found;
        for (int column = from + 1; column < to; ++column) {
            const QRect area = cellArea(column, run);
            const std::optional<Glyph> glyph = glyphOf(ink, area, baseline);
            const std::optional<size_t> group = glyph ? likestGroup(groups, *glyph) : std::nullopt;
            if (!group || !verdicts[*group])
                return std::nullopt;
            const QString& character = verdicts[*group]->character;
            found.push_back({column, character, {{character, area, true}}});
        }
        if (found.empty())
            return std::nullopt;
        return found;
    };
    for (size_t l = 0; l < lines.size(); ++l) {
        std::vector<EngineLines::Word> settled;
        // The cell of the last piece's last character, while that piece stands on the grid.
        std::optional<int> lastColumn;
        // The line's rows: the run of inked rows through the middle of its longest word.
        const auto longest = std::max_element(lines[l].begin(), lines[l].end(), [](const auto& a, const auto& b) {
            return a.symbols.size() < b.symbols.size();
        });
        const std::pair<int, int> lineRun = rows.runThrough(longest->box.center().y());
        for (size_t w = 0; w < lines[l].size(); ++w) {
            const std::vector<Cell>& wordCells = cells[l][w];
            const EngineLines::Word& word = lines[l][w];
            // A word over cells the line leaves blank is none the screen shows (the engine
            // read "—" in the blanks before a listing's right-aligned size).
            const QRect overLine(word.box.left(), lineRun.first, word.box.width(), lineRun.second - lineRun.first);
            if (lineRun.second > lineRun.first && !glyphOf(ink, overLine, word.baseline))
                continue;
            if (wordCells.empty()) {
                settled.push_back(word);
                lastColumn.reset();
                continue;
            }
            // Sure now, so that no second reading of the word alone undoes the page's verdict.
            const bool sure
                = changed[l][w] || std::all_of(agreed[l][w].begin(), agreed[l][w].end(), [](bool yes) { return yes; });
            // A blank cell within the word is a blank the engine passed over ("$ls").
            const std::pair<int, int> run = rows.runThrough(word.box.center().y());
            const auto blankBetween = [&](int from, int to) {
                for (int column = from + 1; column < to; ++column) {
                    if (glyphOf(ink, cellArea(column, run), word.baseline))
                        return false;
                }
                return to > from + 1;
            };
            // Cells between two words that hold glyphs the page settled are characters the
            // engine passed over ("journal txt" for journal.txt): they are put back, and the
            // words are one again. A blank cell, or a glyph of no settled group, is left.
            const std::optional<std::vector<Cell>> between
                = lastColumn ? passedOver(*lastColumn, wordCells.front().column, run, word.baseline) : std::nullopt;
            if (between) {
                EngineLines::Word& piece = settled.back();
                for (const Cell& cell : *between) {
                    piece.text += cell.text;
                    piece.symbols.insert(piece.symbols.end(), cell.symbols.begin(), cell.symbols.end());
                    piece.box |= cell.symbols.front().box;
                }
                lastColumn = between->back().column;
            }
            // No blank cell between a sign and the word beside it is no blank either: the engine
            // parted them ("- rw-r--r--" at the picture's edge). Only beside a sign, as a word
            // misread into more characters than its cells may seem to reach the next cell, or
            // where the engine's boxes of the two overlap: it read one stretch of ink as both.
            const bool continues = between.has_value()
                || (lastColumn && wordCells.front().column == *lastColumn + 1
                    && word.box.left() - settled.back().box.right() - 1 < grid.step
                    && (!settled.back().text.back().isLetterOrNumber() || !wordCells.front().text.front().isLetterOrNumber()
                        || word.box.left() <= settled.back().box.right()));
            for (size_t c = 0; c < wordCells.size(); ++c) {
                const Cell& cell = wordCells[c];
                if (c == 0 && continues)
                    settled.back().confidence = std::min(settled.back().confidence, sure ? 100 : word.confidence);
                else if (c == 0 || blankBetween(wordCells[c - 1].column, cell.column))
                    settled.push_back({{}, {}, sure ? 100 : word.confidence, {}, word.baseline});
                EngineLines::Word& piece = settled.back();
                piece.text += cell.text;
                piece.symbols.insert(piece.symbols.end(), cell.symbols.begin(), cell.symbols.end());
                for (const EngineLines::Symbol& symbol : cell.symbols)
                    piece.box |= QRect(symbol.box.left(), word.box.top(), symbol.box.width(), word.box.height());
            }
            lastColumn = wordCells.back().column;
        }
        lines[l] = std::move(settled);
    }
}

QString settledCharacters(const EngineLines::Word& word)
{
    QString settled;
    for (const EngineLines::Symbol& symbol : word.symbols)
        settled += symbol.settled ? symbol.text : QString(symbol.text.size(), QChar());
    return settled.size() == word.text.size() ? settled : QString();
}

QString keepSettled(QString reading, const QString& settled)
{
    if (reading.size() != settled.size())
        return reading;
    for (qsizetype i = 0; i < reading.size(); ++i) {
        const QChar pin = settled[i];
        if (pin.isNull() || shapeOf(QString(reading[i])) == shapeOf(QString(pin)))
            continue;
        const Script pinned = ScriptFollowing::scriptOf(pin);
        const Script read = ScriptFollowing::scriptOf(reading[i]);
        if (pinned != Script::none && read != Script::none && pinned != read)
            continue;
        reading[i] = pin;
    }
    return reading;
}

} // namespace tarnwick::GlyphConsensus
