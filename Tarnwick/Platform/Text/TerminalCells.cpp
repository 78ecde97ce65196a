#include "Tarnwick/Platform/Text/TerminalCells.h"

#include "Tarnwick/Platform/Text/ScriptFollowing.h"
#include "Tarnwick/Platform/Text/TextPage.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <map>
#include <unordered_map>

namespace tarnwick::TerminalCells {

namespace {

using CellFonts::Face;
using FacePtr = std::shared_ptr<const Face>;

// A pixel this far from its cell's ground (the largest difference of a channel) is ink; the
// page's ink, for measuring the grid, needs a little more.
constexpr int cellInk = 24;
constexpr int pageInk = 40;
// How many inked pixels of the page the grid and the font are tried on.
constexpr int anchorCount = 96;
// A bitmap font is taken when this share of the tried cells show one of its glyphs exactly.
constexpr double bitmapMatches = 0.6;
// A smoothed font is taken when its glyphs read this share of the tried cells, lying this near
// them on average: its own glyphs lie within some 0.06 of the cells, those of another face as
// alike as Noto Sans Mono and DejaVu Sans Mono 0.15 and further.
constexpr double smoothedMatches = 0.6;
constexpr double smoothedFaceNearness = 0.1;
// Monospaced print's ink repeats at least this strongly with its cells' width (repetition());
// proportional print's at most about 0.4.
constexpr double monospacedRepetition = 0.5;
// A smoothed cell is read when its glyph lies this near it.
constexpr double smoothedCellNearness = 0.42;

inline int distance(QRgb a, QRgb b)
{
    const int red = std::abs(qRed(a) - qRed(b));
    const int green = std::abs(qGreen(a) - qGreen(b));
    const int blue = std::abs(qBlue(a) - qBlue(b));
    return std::max(red, std::max(green, blue));
}

class Picture {
public:
    explicit Picture(const QImage& image)
        : m_image(image.convertToFormat(QImage::Format_RGB32))
        , m_bits(reinterpret_cast<const QRgb*>(m_image.constBits()))
        , m_stride(m_image.bytesPerLine() / 4)
        , m_width(m_image.width())
        , m_height(m_image.height())
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    QRgb at(int x, int y) const { return m_bits[y * m_stride + x] | 0xFF000000u; }
    const QImage& image() const { return m_image; }

    bool holds(const QRect& cell) const { return cell.left() >= 0 && cell.top() >= 0 && cell.right() < width() && cell.bottom() < height(); }

private:
    QImage m_image;
    const QRgb* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
};

// Where the page shows ink against its ground, a byte a pixel.
class InkMask {
public:
    InkMask(const Picture& picture, QRgb ground) : m_width(picture.width()), m_inked(size_t(picture.width() * picture.height()), '\0')
    {
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                m_inked[size_t(y * m_width + x)] = char(distance(picture.at(x, y), ground) > cellInk);
        }
    }

    // A cell's ink as a key of a bitmap face's glyphs (CellFonts::pixelKey).
    void key(const QRect& cell, std::string& key) const
    {
        key.resize(size_t(cell.width() * cell.height()));
        for (int y = 0; y < cell.height(); ++y)
            std::copy_n(m_inked.begin() + (cell.top() + y) * m_width + cell.left(), cell.width(), key.begin() + y * cell.width());
    }

private:
    int m_width;
    std::string m_inked;
};

QRgb commonColour(const Picture& picture)
{
    std::unordered_map<QRgb, int> counts;
    const int step = std::max(1, int(std::sqrt(double(picture.width()) * picture.height() / 250000.0)));
    for (int y = 0; y < picture.height(); y += step) {
        for (int x = 0; x < picture.width(); x += step)
            ++counts[picture.at(x, y)];
    }
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

// The colours of a cell: its ground (the colour most of it shows), the colour farthest from it
// and the most common colour that is ink against it.
struct CellColours {
    QRgb ground = 0;
    QRgb farthest = 0;
    int reach = 0;  // the farthest colour's distance from the ground
    std::optional<QRgb> other;
};

// The colours of the cell's pixels that `counts` (in the cell's own coordinates) lets count.
template <typename Counts>
CellColours coloursOf(const Picture& picture, const QRect& box, const Counts& counted)
{
    const QRect cell = box.intersected(QRect(0, 0, picture.width(), picture.height()));
    std::array<std::pair<QRgb, int>, 24> counts{};
    int kinds = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (!counted(x - box.left(), y - box.top()))
                continue;
            const QRgb colour = picture.at(x, y);
            int i = 0;
            while (i < kinds && counts[size_t(i)].first != colour)
                ++i;
            if (i == kinds) {
                if (kinds == int(counts.size()))
                    continue;
                counts[size_t(kinds++)] = {colour, 0};
            }
            ++counts[size_t(i)].second;
        }
    }
    CellColours colours;
    if (kinds == 0)
        return colours;
    const auto* ground = std::max_element(counts.begin(), counts.begin() + kinds,
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    colours.ground = ground->first;
    colours.farthest = colours.ground;
    int otherCount = 0;
    for (int i = 0; i < kinds; ++i) {
        const auto [colour, count] = counts[size_t(i)];
        const int reach = distance(colour, colours.ground);
        if (reach > colours.reach) {
            colours.reach = reach;
            colours.farthest = colour;
        }
        if (reach > cellInk && count > otherCount) {
            otherCount = count;
            colours.other = colour;
        }
    }
    return colours;
}

CellColours coloursOf(const Picture& picture, const QRect& box)
{
    return coloursOf(picture, box, [](int, int) { return true; });
}

// Whether two inks lie on one line from the ground: the same colour, one of them only partly
// covering its pixel.
bool sameHue(QRgb ground, QRgb a, QRgb b)
{
    const double ar = qRed(a) - qRed(ground), ag = qGreen(a) - qGreen(ground), ab = qBlue(a) - qBlue(ground);
    const double br = qRed(b) - qRed(ground), bg = qGreen(b) - qGreen(ground), bb = qBlue(b) - qBlue(ground);
    const double dot = ar * br + ag * bg + ab * bb;
    const double lengths = std::sqrt((ar * ar + ag * ag + ab * ab) * (br * br + bg * bg + bb * bb));
    return lengths > 0 && dot > 0.97 * lengths;
}

QRect cellAt(const Grid& grid, int column, int row)
{
    return {grid.origin.x() + column * grid.cell.width(), grid.origin.y() + row * grid.cell.height(), grid.cell.width(),
            grid.cell.height()};
}

// The cell's pixels, one byte each: 1 where ink stands against the ground (0 beyond the
// picture's edge).
std::string inkKey(const Picture& picture, const QRect& cell, QRgb ground)
{
    std::string key(size_t(cell.width() * cell.height()), '\0');
    size_t i = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x, ++i) {
            if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
                key[i] = char(distance(picture.at(x, y), ground) > cellInk);
        }
    }
    return key;
}

// The cell's coverage by ink of the colour against the ground, 0 to 255 a pixel.
std::vector<int> coverageOf(const Picture& picture, const QRect& cell, QRgb ground, QRgb ink)
{
    std::vector<int> coverage(size_t(cell.width() * cell.height()));
    const int dr = qRed(ink) - qRed(ground), dg = qGreen(ink) - qGreen(ground), db = qBlue(ink) - qBlue(ground);
    const double span = std::max(1, dr * dr + dg * dg + db * db);
    size_t i = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x, ++i) {
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
                continue;
            const QRgb p = picture.at(x, y);
            const double along = ((qRed(p) - qRed(ground)) * dr + (qGreen(p) - qGreen(ground)) * dg
                                  + (qBlue(p) - qBlue(ground)) * db) / span;
            coverage[i] = std::clamp(int(std::lround(along * 255)), 0, 255);
        }
    }
    return coverage;
}

// Where a cursor may be drawn over a glyph, the pixels it hides: xterm's hollow box around
// the cell, an underline, a bar at its left.
enum class CursorShape { box, underline, bar };
constexpr std::array cursorShapes{CursorShape::box, CursorShape::underline, CursorShape::bar};

bool hiddenBy(CursorShape shape, int x, int y, QSize cell)
{
    switch (shape) {
    case CursorShape::box:
        return x == 0 || y == 0 || x == cell.width() - 1 || y == cell.height() - 1;
    case CursorShape::underline:
        return y >= cell.height() - 2;
    case CursorShape::bar:
        return x <= 1;
    }
    return false;
}

// The pixels of a cell that tell nothing of its glyph: a cursor's, and those beyond the
// picture's edge (`shown`, in the cell's own coordinates).
struct Hidden {
    std::optional<CursorShape> cursor;
    QRect shown;
    int line = -1;  // a row drawn across the whole cell: underlined or struck-through text's

    bool any(QSize cell) const { return cursor || line >= 0 || shown != QRect(QPoint(0, 0), cell); }
    bool at(int x, int y, QSize cell) const
    {
        return (cursor && hiddenBy(*cursor, x, y, cell)) || y == line || !shown.contains(x, y);
    }
};

// The rows inked across the whole cell, where an underline or a strike-through may run.
std::vector<int> linesAcross(const std::string& key, QSize cell)
{
    std::vector<int> lines;
    for (int y = 0; y < cell.height(); ++y) {
        const auto row = key.begin() + y * cell.width();
        if (std::all_of(row, row + cell.width(), [](char c) { return c != 0; }))
            lines.push_back(y);
    }
    return lines;
}

// Whether the cell's ink draws the cursor: all of its box's edges, its underline's last row,
// its bar's first column.
bool drawsCursor(CursorShape shape, const std::string& key, QSize cell)
{
    const auto inked = [&](int x, int y) { return key[size_t(y * cell.width() + x)] != 0; };
    for (int x = 0; x < cell.width(); ++x) {
        if (shape != CursorShape::bar && !inked(x, cell.height() - 1))
            return false;
        if (shape == CursorShape::box && !inked(x, 0))
            return false;
    }
    for (int y = 0; y < cell.height(); ++y) {
        if (shape != CursorShape::underline && !inked(0, y))
            return false;
        if (shape == CursorShape::box && !inked(cell.width() - 1, y))
            return false;
    }
    return true;
}

bool blankBut(const std::string& key, const Hidden& hidden, QSize cell)
{
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            if (key[size_t(y * cell.width() + x)] != 0 && !hidden.at(x, y, cell))
                return false;
        }
    }
    return true;
}

// What a cell was read as: blank, one or more characters drawn alike (in the order of
// CellFonts::characters()), nothing the font draws, or too little of it inside the picture.
struct CellRead {
    enum class Kind { blank, known, unknown, cut };
    Kind kind = Kind::blank;
    QStringList options;
};

// Where a character stands in CellFonts::characters().
int rankOf(const QString& text)
{
    static const std::unordered_map<char32_t, int> ranks = [] {
        std::unordered_map<char32_t, int> made;
        const std::vector<char32_t>& codes = CellFonts::characters();
        for (size_t i = 0; i < codes.size(); ++i)
            made.emplace(codes[i], int(i));
        return made;
    }();
    const auto found = ranks.find(text.isEmpty() ? 0 : text.toUcs4().value(0));
    return found == ranks.end() ? int(ranks.size()) : found->second;
}

// The glyphs' characters as a cell's reading. A cell only partly seen takes them only when no
// two are ASCII: what it shows may be either.
CellRead readAs(const Face& face, std::vector<int> glyphs, bool partlySeen)
{
    // Alike glyphs are taken in the characters' order, ASCII first: an overstruck bold dash is
    // a regular em dash's double.
    std::stable_sort(glyphs.begin(), glyphs.end(), [&](int a, int b) {
        return rankOf(face.glyphs[size_t(a)].text) < rankOf(face.glyphs[size_t(b)].text);
    });
    CellRead read{CellRead::Kind::known, {}};
    int ascii = 0;
    for (const int g : glyphs) {
        const QString& text = face.glyphs[size_t(g)].text;
        if (!read.options.contains(text)) {
            read.options.append(text);
            ascii += text.size() == 1 && text[0].unicode() < 0x80;
        }
    }
    if (read.options.isEmpty() || (partlySeen && ascii > 1))
        return {partlySeen ? CellRead::Kind::cut : CellRead::Kind::unknown, {}};
    return read;
}

// The bitmap glyphs drawn with the cell's pixels, those hidden aside.
std::vector<int> sameGlyphs(const std::string& key, const Face& face, const Hidden& hidden)
{
    const QSize size = face.cell;
    std::vector<int> alike;
    for (int g = 0; g < int(face.glyphs.size()); ++g) {
        const std::vector<uint8_t>& coverage = face.glyphs[size_t(g)].coverage;
        bool same = true;
        for (int y = 0; y < size.height() && same; ++y) {
            for (int x = 0; x < size.width() && same; ++x) {
                const size_t i = size_t(y * size.width() + x);
                same = hidden.at(x, y, size) || (coverage[i] >= 128) == (key[i] != 0);
            }
        }
        if (same)
            alike.push_back(g);
    }
    return alike;
}

// A bitmap cell: a glyph drawn with the same pixels, against the cell's ground or (a solid
// cursor, a selection) against the other colour, or past a cursor's pixels.
CellRead readBitmapCell(const Picture& picture, const QRect& cell, const Face& face, const QRect& shown)
{
    const CellColours colours = coloursOf(picture, cell);
    if (!colours.other)
        return {};
    const QSize size = cell.size();
    const std::string key = inkKey(picture, cell, colours.ground);
    const Hidden edge{std::nullopt, shown};
    if (edge.any(size))
        return readAs(face, sameGlyphs(key, face, edge), true);
    const std::string inverse = inkKey(picture, cell, *colours.other);
    for (const std::string* ink : {&key, &inverse}) {
        if (const auto found = face.byPixels.find(*ink); found != face.byPixels.end())
            return readAs(face, found->second, false);
    }
    // A small cell's hollow cursor may draw most of it: then its ground is the cursor's colour.
    for (const std::string* ink : {&key, &inverse}) {
        for (const CursorShape shape : cursorShapes) {
            const Hidden cursor{shape, shown};
            if (!drawsCursor(shape, *ink, size))
                continue;
            if (blankBut(*ink, cursor, size))
                return {};
            if (const std::vector<int> alike = sameGlyphs(*ink, face, cursor); !alike.empty())
                return readAs(face, alike, false);
        }
        for (const int line : linesAcross(*ink, size)) {
            const Hidden across{std::nullopt, shown, line};
            if (blankBut(*ink, across, size))
                return {};
            if (const std::vector<int> alike = sameGlyphs(*ink, face, across); !alike.empty())
                return readAs(face, alike, false);
        }
    }
    return {CellRead::Kind::unknown, {}};
}

// How near a glyph lies to a cell's coverage: 0 for the same pixels, 1 for nothing alike.
double nearness(const std::vector<int>& coverage, const CellFonts::Glyph& glyph, const Hidden& hidden, QSize cell)
{
    const bool masked = hidden.any(cell);
    double difference = 0;
    double both = 0;
    size_t i = 0;
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x, ++i) {
            if (masked && hidden.at(x, y, cell))
                continue;
            const double a = coverage[i];
            const double b = glyph.coverage[i];
            difference += (a - b) * (a - b);
            both += a * a + b * b;
        }
    }
    return both > 0 ? std::sqrt(difference / both) : 0;
}

struct Nearest {
    double nearness = 1;
    std::vector<int> glyphs;  // the nearest and those about as near
};

// Whether one of the glyphs is a letter, a digit or a sign of a script (below the general
// punctuation): lines and blocks are drawn as well by the edges of windows and pictures, and
// tell no font.
bool isScriptGlyph(const Face& face, const std::vector<int>& glyphs)
{
    return std::any_of(glyphs.begin(), glyphs.end(), [&](int g) {
        const QString& text = face.glyphs[size_t(g)].text;
        return text.size() == 1 && text[0].unicode() < 0x2000;
    });
}

bool showsScriptCharacter(const Face& face, const std::string& key)
{
    const auto found = face.byPixels.find(key);
    return found != face.byPixels.end() && isScriptGlyph(face, found->second);
}

Nearest nearestGlyphs(const std::vector<int>& coverage, const Face& face, const Hidden& hidden)
{
    const bool masked = hidden.any(face.cell);
    int ink = 0;
    for (const int value : coverage)
        ink += value;
    ink /= 255;
    // The glyphs most like the cell in squares of two by two pixels are compared pixel by pixel;
    // more of them where the picture's edge hides some pixels, and all where a cursor or a line
    // draws over them (its ink fills the squares).
    const bool drawnOver = hidden.cursor || hidden.line >= 0;
    const size_t kept = drawnOver ? face.glyphs.size() : (masked ? 48 : 8);
    std::vector<std::pair<int, int>> likely;  // a heap, the least like on top
    likely.reserve(kept + 1);
    const std::vector<int> blocks = CellFonts::blocksOf(coverage, face.cell);
    const size_t count = blocks.size();
    for (size_t g = 0; g < face.glyphs.size(); ++g) {
        const CellFonts::Glyph& glyph = face.glyphs[g];
        // A glyph of much more or less ink cannot be the nearest.
        if (!masked && (glyph.ink > 2 * ink + 4 || ink > 2 * glyph.ink + 4))
            continue;
        const int bound = likely.size() < kept ? std::numeric_limits<int>::max() : likely.front().first;
        const int* theirs = glyph.blocks.data();
        int difference = 0;
        for (size_t i = 0; i < count && difference < bound; ++i) {
            const int d = blocks[i] - theirs[i];
            difference += d * d;
        }
        if (difference >= bound)
            continue;
        if (likely.size() == kept) {
            std::pop_heap(likely.begin(), likely.end());
            likely.pop_back();
        }
        likely.emplace_back(difference, int(g));
        std::push_heap(likely.begin(), likely.end());
    }
    std::vector<std::pair<double, int>> scores;
    double best = 2;
    for (const auto& [rough, g] : likely) {
        scores.emplace_back(nearness(coverage, face.glyphs[size_t(g)], hidden, face.cell), g);
        best = std::min(best, scores.back().first);
    }
    Nearest nearest{best, {}};
    for (const auto& [score, g] : scores) {
        if (score <= best + 0.02)
            nearest.glyphs.push_back(g);
    }
    std::sort(nearest.glyphs.begin(), nearest.glyphs.end());
    return nearest;
}

// A smoothed cell, its ink of the colour given: the nearest glyph, when near enough, also past
// a cursor's pixels.
CellRead readSmoothedCell(const Picture& picture, const QRect& cell, const Face& face, const CellColours& colours, QRgb ink,
                          const QRect& shown)
{
    if (!colours.other)
        return {};
    const QSize size = cell.size();
    const std::vector<int> coverage = coverageOf(picture, cell, colours.ground, ink);
    const Hidden edge{std::nullopt, shown};
    const Nearest nearest = nearestGlyphs(coverage, face, edge);
    if (nearest.nearness <= smoothedCellNearness)
        return readAs(face, nearest.glyphs, edge.any(size));
    if (edge.any(size))
        return {CellRead::Kind::cut, {}};
    const std::string key = inkKey(picture, cell, colours.ground);
    const std::string inverse = inkKey(picture, cell, *colours.other);
    for (const CursorShape shape : cursorShapes) {
        const Hidden cursor{shape, shown};
        // The cursor's own colour tells nothing of the glyph's ink or ground, and in a small
        // cell a box may draw most of it.
        if (!drawsCursor(shape, key, size) && !drawsCursor(shape, inverse, size))
            continue;
        const CellColours within = coloursOf(picture, cell, [&](int x, int y) { return !cursor.at(x, y, size); });
        if (!within.other)
            return {};
        const Nearest past = nearestGlyphs(coverageOf(picture, cell, within.ground, within.farthest), face, cursor);
        if (past.nearness <= smoothedCellNearness)
            return readAs(face, past.glyphs, false);
    }
    for (const int line : linesAcross(key, size)) {
        const Hidden across{std::nullopt, shown, line};
        if (blankBut(key, across, size))
            return {};
        const Nearest past = nearestGlyphs(coverage, face, across);
        if (past.nearness <= smoothedCellNearness)
            return readAs(face, past.glyphs, false);
    }
    // A glyph beside it may reach a pixel into the cell: a few faint pixels are no character.
    if (std::accumulate(coverage.begin(), coverage.end(), 0) < 2 * 255)
        return {};
    return {CellRead::Kind::unknown, {}};
}

// The page's ink that may be text: what stands apart from its ground, but for long straight
// runs (a window's frame, a scroll bar, a rule), which no glyph of a terminal's size draws.
class TextInk {
public:
    static constexpr int longRun = 48;

    TextInk(const Picture& picture, QRgb ground)
        : m_width(picture.width()), m_height(picture.height()), m_inked(size_t(m_width * m_height), 0)
    {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x)
                m_inked[size_t(y * m_width + x)] = distance(picture.at(x, y), ground) > pageInk;
        }
        std::vector<uint8_t> runs(m_inked.size(), 0);
        markRuns(runs, m_width, m_height, 1, m_width);
        markRuns(runs, m_height, m_width, m_width, 1);
        for (size_t i = 0; i < m_inked.size(); ++i)
            m_inked[i] = m_inked[i] && !runs[i];
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool at(int x, int y) const { return m_inked[size_t(y * m_width + x)] != 0; }

private:
    // Marks the inked runs of `longRun` or more along lines of `length` pixels, `step` apart
    // within a line and `stride` apart from one line to the next.
    void markRuns(std::vector<uint8_t>& runs, int length, int lines, int step, int stride) const
    {
        for (int line = 0; line < lines; ++line) {
            const size_t base = size_t(line) * size_t(stride);
            for (int i = 0; i < length;) {
                int end = i;
                while (end < length && m_inked[base + size_t(end) * size_t(step)])
                    ++end;
                if (end - i >= longRun) {
                    for (int j = i; j < end; ++j)
                        runs[base + size_t(j) * size_t(step)] = 1;
                }
                i = std::max(end, i + 1);
            }
        }
    }

    int m_width;
    int m_height;
    std::vector<uint8_t> m_inked;
};

// The inked pixels the grid and fonts are tried on, spread over the page in reading order.
std::vector<QPoint> anchorsOf(const TextInk& ink)
{
    qint64 count = 0;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x)
            count += ink.at(x, y);
    }
    std::vector<QPoint> anchors;
    const double step = std::max(1.0, double(count) / anchorCount);
    double next = step / 2;
    qint64 seen = 0;
    for (int y = 0; y < ink.height() && int(anchors.size()) < anchorCount; ++y) {
        for (int x = 0; x < ink.width() && int(anchors.size()) < anchorCount; ++x) {
            if (!ink.at(x, y))
                continue;
            if (double(seen++) >= next) {
                anchors.emplace_back(x, y);
                next += step;
            }
        }
    }
    return anchors;
}

QRect anchorCell(const QPoint& anchor, const Grid& grid)
{
    const int w = grid.cell.width(), h = grid.cell.height();
    const int column = int(std::floor(double(anchor.x() - grid.origin.x()) / w));
    const int row = int(std::floor(double(anchor.y() - grid.origin.y()) / h));
    return cellAt(grid, column, row);
}

struct Choice {
    FacePtr face;
    Grid grid;
    double score = 0;  // higher is better
};

// The bitmap font and grid whose glyphs the most tried cells show exactly.
Choice bitmapChoice(const Picture& picture, const std::vector<QPoint>& anchors, QRgb ground, CellFonts::Library& fonts)
{
    // Tried against the page's ground: a cell of another ground (the cursor's) only misses.
    const InkMask mask(picture, ground);
    std::string key;
    Choice best;
    for (const QSize cell : fonts.bitmapCells()) {
        if (cell.width() * 2 > picture.width() || cell.height() > picture.height())
            continue;
        const std::vector<FacePtr> faces = fonts.bitmapFaces(cell);
        if (faces.empty())
            continue;
        for (int oy = 0; oy < cell.height(); ++oy) {
            for (int ox = 0; ox < cell.width(); ++ox) {
                const Grid grid{cell, QPoint(ox, oy)};
                std::vector<int> matches(faces.size(), 0);
                int tried = 0;
                for (const QPoint& anchor : anchors) {
                    const QRect box = anchorCell(anchor, grid);
                    if (!picture.holds(box))
                        continue;
                    ++tried;
                    mask.key(box, key);
                    for (size_t f = 0; f < faces.size(); ++f)
                        matches[f] += showsScriptCharacter(*faces[f], key);
                }
                if (tried < 8)
                    continue;
                for (size_t f = 0; f < faces.size(); ++f) {
                    const double score = double(matches[f]) / tried;
                    if (score > best.score)
                        best = {faces[f], grid, score};
                }
            }
        }
    }
    return best;
}

// How strongly ink repeats with the period: 1 where every period has a row (or column) without
// ink at the same place, 0 where ink is spread evenly.
std::vector<double> folded(const std::vector<int>& profile, int period)
{
    std::vector<double> fold(size_t(period), 0);
    for (size_t i = 0; i < profile.size(); ++i)
        fold[i % size_t(period)] += profile[i];
    return fold;
}

double repetition(const std::vector<int>& profile, int period)
{
    if (int(profile.size()) < 2 * period)
        return 0;
    const std::vector<double> fold = folded(profile, period);
    const double mean = std::accumulate(fold.begin(), fold.end(), 0.0) / period;
    return mean > 0 ? 1 - *std::min_element(fold.begin(), fold.end()) / mean : 0;
}

// The phases to try: a cell's edge lies where its line's glyphs leave little ink, in the gap
// between lines or between characters; the first row or column after such a place too.
std::vector<int> phases(const std::vector<int>& profile, int period)
{
    const std::vector<double> fold = folded(profile, period);
    const auto [low, high] = std::minmax_element(fold.begin(), fold.end());
    std::vector<int> result;
    for (int phase = 0; phase < period; ++phase) {
        if (fold[size_t(phase)] > *low + 0.1 * (*high - *low))
            continue;
        for (const int candidate : {phase, (phase + 1) % period}) {
            if (std::find(result.begin(), result.end(), candidate) == result.end())
                result.push_back(candidate);
        }
    }
    return result;
}

// How many of the tried cells a smoothed face's glyphs read, and how near.
struct SmoothedFit {
    double share = 0;    // of the tried cells read
    double nearness = 1; // the mean nearness of the glyphs they were read as

    // The share read, the nearer glyphs breaking ties: what is no text (a picture beside the
    // terminal) lies near no glyph, however well the rest is read.
    double score() const { return share + 0.01 * (1 - nearness); }
    // The face's own glyphs lie nearly pixel for pixel on the cells; another face's, however
    // alike, lie further.
    bool sure() const { return share >= 0.97 && nearness <= 0.08; }
};

SmoothedFit smoothedFit(const Picture& picture, const std::vector<QPoint>& anchors, size_t count, const Face& face, const Grid& grid)
{
    double sum = 0;
    int read = 0;
    int tried = 0;
    for (size_t i = 0; i < anchors.size() && i < count; ++i) {
        const QRect box = anchorCell(anchors[i], grid);
        if (!picture.holds(box))
            continue;
        const CellColours colours = coloursOf(picture, box);
        if (!colours.other)
            continue;
        ++tried;
        const Hidden none{std::nullopt, QRect(QPoint(0, 0), box.size())};
        const Nearest nearest = nearestGlyphs(coverageOf(picture, box, colours.ground, colours.farthest), face, none);
        if (nearest.nearness <= smoothedCellNearness && isScriptGlyph(face, nearest.glyphs)) {
            ++read;
            sum += nearest.nearness;
        }
    }
    if (tried < 4 || read == 0)
        return {};
    return {double(read) / tried, sum / read};
}

double smoothedScore(const Picture& picture, const std::vector<QPoint>& anchors, size_t count, const Face& face, const Grid& grid)
{
    return smoothedFit(picture, anchors, count, face, grid).score();
}

// The periods the ink repeats with best, and those that divide them: a multiple of the
// cell's size repeats as well as the size itself, or better (the columns of a table).
std::vector<int> periods(const std::vector<int>& profile, std::vector<int> candidates)
{
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<std::pair<double, int>> ranked;
    for (const int period : candidates)
        ranked.emplace_back(repetition(profile, period), period);
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    std::vector<int> result;
    const auto add = [&](int period) {
        if (std::find(result.begin(), result.end(), period) == result.end())
            result.push_back(period);
    };
    if (ranked.empty() || ranked.front().first <= 0)
        return result;
    // The shortest that repeat about as well as the best.
    for (const int period : candidates) {
        if (repetition(profile, period) >= 0.9 * ranked.front().first && result.size() < 2)
            add(period);
    }
    for (size_t i = 0; i < ranked.size() && i < 2; ++i) {
        for (int parts = 1; parts <= 4; ++parts) {
            const int period = ranked[i].second / parts;
            if (ranked[i].second % parts == 0 && std::binary_search(candidates.begin(), candidates.end(), period))
                add(period);
        }
    }
    return result;
}

Choice smoothedChoice(const Picture& picture, const std::vector<QPoint>& anchors, const TextInk& ink, CellFonts::Library& fonts)
{
    // The choice scored again on all the tried cells; a face that only resembles the page's
    // (another face's glyphs, a font not installed here) is none.
    const auto finalScore = [&](Choice choice) {
        if (choice.face) {
            const SmoothedFit fit = smoothedFit(picture, anchors, anchors.size(), *choice.face, choice.grid);
            choice.score = fit.nearness <= smoothedFaceNearness ? fit.score() : 0;
        }
        return choice;
    };
    std::vector<int> rows(size_t(picture.height()), 0), columns(size_t(picture.width()), 0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (ink.at(x, y)) {
                ++rows[size_t(y)];
                ++columns[size_t(x)];
            }
        }
    }
    const std::vector<QSize> sizes = fonts.scalableCells();
    std::vector<int> heights, widths;
    for (const QSize cell : sizes) {
        heights.push_back(cell.height());
        widths.push_back(cell.width());
    }
    const std::vector<int> rowPeriods = periods(rows, heights);
    std::vector<int> columnPeriods = periods(columns, widths);
    // Proportional print repeats with no width of cell: it is no terminal's.
    std::erase_if(columnPeriods, [&](int width) { return repetition(columns, width) < monospacedRepetition; });

    Choice best;
    for (const int height : rowPeriods) {
        for (const int width : columnPeriods) {
            const QSize cell(width, height);
            // The grid found with each family's middle size, then every size of the family
            // tried on it; a family none of whose grids reads is drawn at no other size.
            std::map<QString, std::vector<CellFonts::Library::Size>> families;
            for (const CellFonts::Library::Size& size : fonts.scalableSizes(cell))
                families[size.family].push_back(size);
            for (const auto& [family, sizes] : families) {
                const FacePtr probe = fonts.scalableFace(sizes[sizes.size() / 2]);
                if (!probe)
                    continue;
                std::vector<std::pair<double, Grid>> grids;
                for (const int oy : phases(rows, height)) {
                    for (const int ox : phases(columns, width)) {
                        const Grid tried{cell, QPoint(ox, oy)};
                        grids.emplace_back(smoothedScore(picture, anchors, 16, *probe, tried), tried);
                    }
                }
                // The probe's size may be a little off, and its best grid a row or column off:
                // every size is tried on the best few grids.
                std::sort(grids.begin(), grids.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                grids.resize(std::min<size_t>(grids.size(), 3));
                std::erase_if(grids, [](const auto& grid) { return grid.first < smoothedMatches / 2; });
                bool sure = false;
                for (const CellFonts::Library::Size& size : sizes) {
                    const FacePtr face = grids.empty() ? nullptr : fonts.scalableFace(size);
                    for (const auto& [probed, grid] : grids) {
                        const SmoothedFit fit = face ? smoothedFit(picture, anchors, 32, *face, grid) : SmoothedFit();
                        if (fit.score() > best.score)
                            best = {face, grid, fit.score()};
                        sure = sure || fit.sure();
                    }
                }
                // A face whose glyphs lie on the cells pixel for pixel needs no rival.
                if (sure)
                    return finalScore(best);
            }
        }
    }
    return finalScore(best);
}

// Which of a cell's alike glyphs it shows (Latin a or Cyrillic а, 3 or З) is told by the
// letters around it that can only be read one way: those of its word (a run of letters and
// digits), or of its line where its word has none.
struct ScriptCounts {
    int latin = 0;
    int cyrillic = 0;
    int digits = 0;
};

bool isWordCharacter(const CellRead& cell)
{
    return cell.kind == CellRead::Kind::known
           && std::any_of(cell.options.begin(), cell.options.end(), [](const QString& option) {
                  return option.size() == 1 && option[0].isLetterOrNumber();
              });
}

ScriptCounts countSure(const std::vector<CellRead>& cells, size_t from, size_t to)
{
    ScriptCounts counts;
    for (size_t i = from; i < to; ++i) {
        if (cells[i].kind != CellRead::Kind::known || cells[i].options.size() != 1)
            continue;
        const QString& text = cells[i].options.front();
        if (text.size() != 1)
            continue;
        counts.digits += text[0].isDigit();
        counts.latin += ScriptFollowing::scriptOf(text[0]) == ScriptFollowing::Script::latin;
        counts.cyrillic += ScriptFollowing::scriptOf(text[0]) == ScriptFollowing::Script::cyrillic;
    }
    return counts;
}

// A Cyrillic letter stands only among Cyrillic letters, and for a digit only where no digit
// stands beside it: no Cyrillic letter inside a word of Latin letters and digits. Otherwise the
// first option, ASCII before the rest.
QString chosen(const CellRead& cell, const ScriptCounts& word, const ScriptCounts& line)
{
    const QStringList& options = cell.options;
    if (options.size() == 1)
        return options.front();
    const bool wordTells = word.latin > 0 || word.cyrillic > 0;
    const bool cyrillic = wordTells ? word.cyrillic > 0 && word.latin == 0 : line.cyrillic > line.latin;
    const bool againstDigit = std::any_of(options.begin(), options.end(), [](const QString& o) { return o[0].isDigit(); });
    if (cyrillic && !(againstDigit && (word.digits > 0 || !wordTells))) {
        for (const QString& option : options) {
            if (ScriptFollowing::scriptOf(option[0]) == ScriptFollowing::Script::cyrillic)
                return option;
        }
    }
    return options.front();
}

struct RowRead {
    int row = 0;     // of the grid
    int column = 0;  // of the grid, of the first cell
    std::vector<CellRead> cells;
};

// The characters of a row's cells, the options of alike glyphs settled by their words.
std::vector<QString> rowCharacters(const RowRead& row)
{
    const std::vector<CellRead>& cells = row.cells;
    const ScriptCounts line = countSure(cells, 0, cells.size());
    std::vector<QString> characters(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].kind == CellRead::Kind::known)
            characters[i] = cells[i].options.front();
    }
    size_t start = 0;
    while (start < cells.size()) {
        if (!isWordCharacter(cells[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < cells.size() && isWordCharacter(cells[end]))
            ++end;
        const ScriptCounts word = countSure(cells, start, end);
        for (size_t i = start; i < end; ++i)
            characters[i] = chosen(cells[i], word, line);
        start = end;
    }
    return characters;
}

Rect normalized(const QRect& box, QSize size)
{
    return TextPage::normalizedBox(box.left(), box.top(), box.right() + 1, box.bottom() + 1, size);
}

// The row's columns as a line: its text as the terminal shows it (blanks within kept, indented
// from the page's first column), its words with their boxes.
std::optional<RecognizedLine> lineOf(const RowRead& row, std::pair<int, int> columns, const Grid& grid, QSize size)
{
    const std::vector<QString> characters = rowCharacters(row);
    QString text;
    QList<RecognizedWord> words;
    QRect box;
    QString word;
    QRect wordBox;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            words.append({word, normalized(wordBox, size)});
            box |= wordBox;
        }
        word.clear();
        wordBox = QRect();
    };
    for (size_t c = size_t(columns.first); c <= size_t(columns.second) && c < characters.size(); ++c) {
        if (characters[c].isEmpty()) {
            endWord();
            text += u' ';
            continue;
        }
        word += characters[c];
        wordBox |= cellAt(grid, row.column + int(c), row.row).intersected(QRect(QPoint(0, 0), size));
        text += characters[c];
    }
    endWord();
    if (words.isEmpty())
        return std::nullopt;
    while (text.endsWith(u' '))
        text.chop(1);
    return RecognizedLine{text, normalized(box, size), words};
}

// Whether a cell was read as a letter, a digit or a sign of a script's (ASCII, Latin-1,
// Cyrillic): lines, blocks and symbols are also drawn by frames, scroll bars and pictures.
bool isScriptCharacter(const CellRead& cell)
{
    return cell.kind == CellRead::Kind::known && cell.options.front().size() == 1
           && cell.options.front()[0].unicode() < 0x2000;
}

// The first and last column in the rows that show characters of a script, -1 when none does.
std::pair<int, int> textColumns(const std::vector<RowRead>& rows)
{
    int first = -1, last = -1;
    for (const RowRead& row : rows) {
        for (int c = 0; c < int(row.cells.size()); ++c) {
            if (isScriptCharacter(row.cells[size_t(c)])) {
                first = first < 0 ? c : std::min(first, c);
                last = std::max(last, c);
            }
        }
    }
    return {first, last};
}

// Ink the cells did not explain is text for the engine when there is more of it than a few
// characters' worth, once the lines of frames and scroll bars (long straight runs) are set aside.
bool holdsText(const TextInk& ink, const std::vector<QRect>& read, const Grid& grid)
{
    qint64 left = 0;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x)
            left += ink.at(x, y);
    }
    for (const QRect& cells : read) {
        const QRect inside = cells.intersected(QRect(0, 0, ink.width(), ink.height()));
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                left -= ink.at(x, y);
        }
    }
    const int characters = 4;
    return left >= characters * grid.cell.width() * grid.cell.height() / 4;
}

// The first and last index of the grid's cells that lie at least partly inside `length` pixels.
std::pair<int, int> cellRange(int origin, int step, int length)
{
    return {origin > 0 ? -1 : 0, (length - origin + step - 1) / step - 1};
}

// Cells cut by the picture's edge are read from what shows of them, when that is most of them:
// a row the edge cuts through its letters is not.
QRect shownPart(const Picture& picture, const QRect& cell)
{
    const QRect shown = cell.intersected(QRect(0, 0, picture.width(), picture.height()));
    if (shown.width() * 2 < cell.width() || shown.height() * 5 < cell.height() * 4)
        return {};
    return shown.translated(-cell.topLeft());
}

// Whether all of a cell's ink belongs to long straight runs: the frame of a window or the
// edge of a scroll bar crossing it, no glyph.
bool onlyRuns(const Picture& picture, const QRect& box, QRgb cellGround, QRgb pageGround, const TextInk& ink)
{
    const QRect cell = box.intersected(QRect(0, 0, picture.width(), picture.height()));
    bool inked = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb colour = picture.at(x, y);
            if (distance(colour, cellGround) <= cellInk)
                continue;
            if (distance(colour, pageGround) <= pageInk || ink.at(x, y))
                return false;
            inked = true;
        }
    }
    return inked;
}

RowRead readRow(const Picture& picture, const Choice& choice, int r, std::pair<int, int> columns, QRgb ground, const TextInk& ink)
{
    const Face& face = *choice.face;
    const Grid& grid = choice.grid;
    const int count = columns.second - columns.first + 1;
    RowRead row{r, columns.first, std::vector<CellRead>(size_t(count))};
    std::vector<QRect> shown(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QRect cell = cellAt(grid, columns.first + i, r);
        shown[size_t(i)] = shownPart(picture, cell);
        if (shown[size_t(i)].isEmpty()) {
            row.cells[size_t(i)] = {CellRead::Kind::cut, {}};
        } else if (const QRgb cellGround = coloursOf(picture, cell).ground;
                   distance(cellGround, ground) <= cellInk && onlyRuns(picture, cell, cellGround, ground, ink)) {
            row.cells[size_t(i)] = {};
            shown[size_t(i)] = QRect();
        }
    }
    if (face.bitmap) {
        for (int i = 0; i < count; ++i) {
            if (!shown[size_t(i)].isEmpty())
                row.cells[size_t(i)] = readBitmapCell(picture, cellAt(grid, columns.first + i, r), face, shown[size_t(i)]);
        }
        return row;
    }
    // A smoothed glyph's ink is measured over the glyphs of its colour nearby: a thin stroke
    // reaches the ink's colour nowhere (a | across two pixels).
    std::vector<CellColours> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        colours[size_t(i)] = coloursOf(picture, cellAt(grid, columns.first + i, r));
    constexpr int nearby = 24;
    for (int i = 0; i < count; ++i) {
        const CellColours& own = colours[size_t(i)];
        if (shown[size_t(i)].isEmpty() || !own.other)
            continue;
        // The ink the glyphs of its colour nearby reach most often, where the cell's own
        // reaches less; never another's stronger ink for a glyph that reaches its own (a bold
        // white word, or a cursor, beside grey text).
        std::vector<std::pair<QRgb, int>> inks;
        for (int j = std::max(0, i - nearby); j < std::min(count, i + nearby); ++j) {
            const CellColours& other = colours[size_t(j)];
            if (!other.other || other.ground != own.ground || !sameHue(own.ground, own.farthest, other.farthest))
                continue;
            const auto found = std::find_if(inks.begin(), inks.end(), [&](const auto& ink) { return ink.first == other.farthest; });
            if (found == inks.end())
                inks.emplace_back(other.farthest, 1);
            else
                ++found->second;
        }
        const auto most = std::max_element(inks.begin(), inks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        const QRgb ink = most == inks.end() || distance(most->first, own.ground) <= own.reach ? own.farthest : most->first;
        row.cells[size_t(i)] = readSmoothedCell(picture, cellAt(grid, columns.first + i, r), face, own, ink, shown[size_t(i)]);
    }
    return row;
}

// Whether most inked cells were read as characters of a script: a page of pictures and
// window edges, whatever cells of it match lines and blocks, is no terminal's.
bool mostlyText(const std::vector<RowRead>& rows)
{
    int inked = 0;
    int text = 0;
    for (const RowRead& row : rows) {
        for (const CellRead& cell : row.cells) {
            inked += cell.kind == CellRead::Kind::known || cell.kind == CellRead::Kind::unknown;
            text += isScriptCharacter(cell);
        }
    }
    return text * 2 >= inked;
}

Page readWith(const Picture& picture, QRgb ground, const TextInk& ink, const Choice& choice)
{
    const Grid& grid = choice.grid;
    const std::pair<int, int> columns = cellRange(grid.origin.x(), grid.cell.width(), picture.width());
    const std::pair<int, int> rowRange = cellRange(grid.origin.y(), grid.cell.height(), picture.height());
    std::vector<RowRead> rows;
    for (int r = rowRange.first; r <= rowRange.second; ++r)
        rows.push_back(readRow(picture, choice, r, columns, ground, ink));

    // Rows with a cell the font does not draw inside the columns of text go to the engine
    // whole; so does ink outside the cells read (a frame, a scroll bar, a picture beside).
    const auto [first, last] = textColumns(rows);
    if (first < 0 || !mostlyText(rows))
        return {};
    Page page{choice.face, grid, {}, {}};
    bool restHasInk = false;
    std::vector<bool> taken(rows.size(), false);
    int firstColumn = last;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<CellRead>& cells = rows[r].cells;
        taken[r] = std::none_of(cells.begin() + first, cells.begin() + last + 1,
                                [](const CellRead& cell) { return cell.kind == CellRead::Kind::unknown; });
        for (int c = first; taken[r] && c <= last; ++c) {
            if (cells[size_t(c)].kind == CellRead::Kind::known) {
                firstColumn = std::min(firstColumn, c);
                break;
            }
        }
    }
    const int left = cellAt(grid, columns.first + first, 0).left();
    const int right = cellAt(grid, columns.first + last, 0).right();
    std::vector<QRect> read;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!taken[r]) {
            restHasInk = true;
            continue;
        }
        if (std::optional<RecognizedLine> line = lineOf(rows[r], {firstColumn, last}, grid, picture.image().size()))
            page.lines.append(std::move(*line));
        // A first or last row the area's edge cuts is this terminal's too, not text of another.
        const QRect cells = cellAt(grid, 0, rows[r].row);
        const int top = r == 0 ? 0 : cells.top();
        const int bottom = r + 1 == rows.size() ? picture.height() - 1 : cells.bottom();
        read.push_back(QRect(QPoint(left, top), QPoint(right, bottom)));
    }
    // The picture is copied for the engine only when something is left for it: a tall
    // terminal's copy is as large as the capture.
    if (restHasInk || holdsText(ink, read, grid)) {
        QImage rest = picture.image().copy();
        QPainter painter(&rest);
        for (const QRect& cells : read)
            painter.fillRect(cells, QColor::fromRgb(ground));
        painter.end();
        page.rest = std::move(rest);
    }
    return page;
}

} // namespace

Page read(const QImage& image, CellFonts::Library& fonts)
{
    if (image.isNull() || image.width() < 8 || image.height() < 5)
        return {};
    const Picture picture(image);
    const QRgb ground = commonColour(picture);
    const TextInk ink(picture, ground);
    const std::vector<QPoint> anchors = anchorsOf(ink);
    if (anchors.size() < 8)
        return {};
    Choice choice = bitmapChoice(picture, anchors, ground, fonts);
    if (choice.score < bitmapMatches) {
        choice = smoothedChoice(picture, anchors, ink, fonts);
        if (choice.score < smoothedMatches)
            return {};
    }
    return readWith(picture, ground, ink, choice);
}

} // namespace tarnwick::TerminalCells

