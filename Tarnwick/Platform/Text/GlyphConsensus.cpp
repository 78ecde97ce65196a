#include "Tarnwick/Platform/Text/GlyphConsensus.h"

#include "Tarnwick/Platform/Text/TextPage.h"

#include <QHash>

#include <algorithm>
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

// The column of the cell a pixel column lies in.
int columnAt(double x, const Grid& grid)
{
    return int(std::floor((x - grid.origin) / grid.step + 0.5));
}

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
        const int column = spansItsCharacters ? first + int(cells.size()) : columnAt(boxCentre(symbol.box), grid);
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
};

// The character most of the group's cells were read as, when they settle it.
std::optional<QString> verdict(const GlyphGroup& group, const std::vector<std::vector<std::vector<Cell>>>& cells)
{
    QHash<QString, int> votes;
    for (const Place& place : group.places)
        ++votes[cells[place.line][place.word][place.cell].text];
    const auto best = std::max_element(votes.cbegin(), votes.cend());
    if (best.key().size() != 1 || best.value() < fewestVotes || 2 * best.value() <= int(group.places.size()))
        return std::nullopt;
    return best.key();
}

} // namespace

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

void settle(const QImage& ink, Lines& lines)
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
        const int cellLeft = int(std::lround(grid.origin + (column - 0.5) * grid.step));
        const int cellRight = int(std::lround(grid.origin + (column + 0.5) * grid.step));
        return QRect(cellLeft, run.first, cellRight - cellLeft, run.second - run.first);
    };
    std::vector<std::vector<std::vector<Cell>>> cells(lines.size());
    std::vector<GlyphGroup> groups;
    for (size_t l = 0; l < lines.size(); ++l) {
        cells[l].resize(lines[l].size());
        for (size_t w = 0; w < lines[l].size(); ++w) {
            const EngineLines::Word& word = lines[l][w];
            QString joined;
            for (const EngineLines::Symbol& symbol : word.symbols)
                joined += symbol.text;
            const std::optional<std::vector<Cell>> wordCells = joined == word.text ? cellsOf(word, grid) : std::nullopt;
            const std::pair<int, int> run = rows.runThrough(word.box.center().y());
            if (!wordCells || run.second <= run.first)
                continue;
            cells[l][w] = *wordCells;
            for (size_t c = 0; c < wordCells->size(); ++c) {
                std::optional<Glyph> glyph = glyphOf(ink, cellArea((*wordCells)[c].column, run), word.baseline);
                if (!glyph)
                    continue;
                // The likest group, so that the order the cells come in does not decide it.
                GlyphGroup* likest = nullptr;
                int nearest = alikeLevels + 1;
                for (GlyphGroup& known : groups) {
                    const std::optional<int> apart = distance(known.glyph, *glyph);
                    if (apart && *apart < nearest) {
                        nearest = *apart;
                        likest = &known;
                    }
                }
                if (likest)
                    likest->places.push_back({l, w, c});
                else
                    groups.push_back({std::move(*glyph), {{l, w, c}}});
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
    for (const GlyphGroup& group : groups) {
        const std::optional<QString> character = verdict(group, cells);
        if (!character)
            continue;
        for (const Place& place : group.places) {
            Cell& cell = cells[place.line][place.word][place.cell];
            if (cell.text != *character) {
                QRect box;
                for (const EngineLines::Symbol& symbol : cell.symbols)
                    box |= symbol.box;
                cell.text = *character;
                cell.symbols = {{*character, box}};
                changed[place.line][place.word] = true;
            }
            agreed[place.line][place.word][place.cell] = true;
        }
    }
    for (size_t l = 0; l < lines.size(); ++l) {
        std::vector<EngineLines::Word> settled;
        for (size_t w = 0; w < lines[l].size(); ++w) {
            const std::vector<Cell>& wordCells = cells[l][w];
            const EngineLines::Word& word = lines[l][w];
            if (wordCells.empty()) {
                settled.push_back(word);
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
            for (size_t c = 0; c < wordCells.size(); ++c) {
                const Cell& cell = wordCells[c];
                if (c == 0 || blankBetween(wordCells[c - 1].column, cell.column))
                    settled.push_back({{}, {}, sure ? 100 : word.confidence, {}, word.baseline});
                EngineLines::Word& piece = settled.back();
                piece.text += cell.text;
                piece.symbols.insert(piece.symbols.end(), cell.symbols.begin(), cell.symbols.end());
                for (const EngineLines::Symbol& symbol : cell.symbols)
                    piece.box |= QRect(symbol.box.left(), word.box.top(), symbol.box.width(), word.box.height());
            }
        }
        lines[l] = std::move(settled);
    }
}

} // namespace tarnwick::GlyphConsensus
