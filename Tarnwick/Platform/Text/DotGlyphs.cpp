#include "Tarnwick/Platform/Text/DotGlyphs.h"

#include "Tarnwick/Platform/Text/GlyphConsensus.h"
#include "Tarnwick/Platform/Text/TextPage.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarnwick::DotGlyphs {

namespace {

// A piece of ink: its pixels, touching each other side by side or corner to corner.
struct Blob {
    QRect box;
    std::vector<QPoint> pixels;
};

std::vector<Blob> blobsIn(const QImage& ink, const QRect& area)
{
    const int width = area.width();
    const int height = area.height();
    std::vector<bool> inked(size_t(width * height), false);
    for (int y = 0; y < height; ++y) {
        const uchar* row = ink.constScanLine(area.top() + y) + area.left();
        for (int x = 0; x < width; ++x)
            inked[size_t(y * width + x)] = row[x] < TextPage::blankLevel;
    }
    std::vector<Blob> blobs;
    std::vector<QPoint> open;
    for (int start = 0; start < width * height; ++start) {
        if (!inked[size_t(start)])
            continue;
        Blob blob;
        inked[size_t(start)] = false;
        open.push_back({start % width, start / width});
        while (!open.empty()) {
            const QPoint p = open.back();
            open.pop_back();
            blob.pixels.push_back(p);
            blob.box |= QRect(p, QSize(1, 1));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = p.x() + dx;
                    const int y = p.y() + dy;
                    if (x >= 0 && x < width && y >= 0 && y < height && inked[size_t(y * width + x)]) {
                        inked[size_t(y * width + x)] = false;
                        open.push_back({x, y});
                    }
                }
            }
        }
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

// A dot: no wider than half the cell, about as high as wide (a hyphen is wider), and the same
// when mirrored left to right (a comma's tail leans to one side).
bool isDot(const Blob& blob, int cellWidth)
{
    const QRect& box = blob.box;
    if (2 * box.width() > cellWidth || std::abs(box.height() - box.width()) > 1)
        return false;
    const auto at = [&](int x, int y) {
        return std::find(blob.pixels.begin(), blob.pixels.end(), QPoint(x, y)) != blob.pixels.end();
    };
    return std::all_of(blob.pixels.begin(), blob.pixels.end(),
                       [&](const QPoint& p) { return at(box.left() + box.right() - p.x(), p.y()); });
}

} // namespace

Shape shapeIn(const QImage& ink, const QRect& cell)
{
    const QRect area = cell.adjusted(0, 0, 0, cell.height() / 3).intersected(ink.rect());
    if (area.isEmpty())
        return Shape::other;
    std::vector<Blob> blobs = blobsIn(ink, area);
    const int lastRow = cell.bottom() - area.top();
    blobs.erase(std::remove_if(blobs.begin(), blobs.end(), [&](const Blob& blob) { return blob.box.top() > lastRow; }),
                blobs.end());
    if (blobs.empty() || blobs.size() > 2
        || !std::all_of(blobs.begin(), blobs.end(), [&](const Blob& blob) { return isDot(blob, cell.width()); }))
        return Shape::other;
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.box.top() < b.box.top(); });
    const Blob& lowest = blobs.back();
    // A dot stands in the middle of its cell, low in the line; a glyph's overhang from the cell
    // beside (DejaVu's J) lies at the cell's edge.
    const double centre = area.left() + (lowest.box.left() + lowest.box.right()) / 2.0;
    const bool centred = std::abs(centre - (cell.left() + cell.right()) / 2.0) <= 1;
    if (area.top() + lowest.box.top() <= cell.center().y() || !centred)
        return Shape::other;
    if (blobs.size() == 1)
        return Shape::period;
    const Blob& upper = blobs.front();
    const bool stacked = upper.box.bottom() < lowest.box.top()
        && std::abs(upper.box.center().x() - lowest.box.center().x()) <= 1;
    return stacked ? Shape::colon : Shape::other;
}

namespace {

using Words = std::vector<EngineLines::Word>;

// The cell of each of the word's characters: one after the other where the word spans as many
// cells as it has characters (the engine places the characters within a word only roughly,
// the word itself to the pixel), else the cell under each character's middle.
std::vector<int> symbolColumns(const EngineLines::Word& word, const GlyphConsensus::Grid& grid)
{
    const auto [first, last] = GlyphConsensus::columnsOf(word.box, grid);
    std::vector<int> columns;
    for (const EngineLines::Symbol& symbol : word.symbols) {
        columns.push_back(last - first + 1 == int(word.symbols.size())
                              ? first + int(columns.size())
                              : GlyphConsensus::columnAt((symbol.box.left() + symbol.box.right() + 1) / 2.0, grid));
    }
    return columns;
}

// The reading of a character over a dot's glyph as the shape has it; nothing where it stands.
std::optional<QString> reading(QChar c, Shape shape)
{
    if (shape == Shape::period && c != u'.' && c.isPunct())
        return QStringLiteral(".");
    if (shape == Shape::colon && c != u':' && (c.isPunct() || c.isDigit()))
        return QStringLiteral(":");
    return std::nullopt;
}

// The rows of a line's print: from the middle of its words' tops to the middle of their
// bottoms. Not its box, which one word may stretch into the line above or below (a period
// there over a period here looks like a colon), nor a word's own (that of a lone "." is the
// dot itself).
QRect rowsOf(const Words& words)
{
    std::vector<int> tops;
    std::vector<int> bottoms;
    for (const EngineLines::Word& word : words) {
        tops.push_back(word.box.top());
        bottoms.push_back(word.box.bottom());
    }
    std::nth_element(tops.begin(), tops.begin() + qsizetype(tops.size() / 2), tops.end());
    std::nth_element(bottoms.begin(), bottoms.begin() + qsizetype(bottoms.size() / 2), bottoms.end());
    const int top = tops[tops.size() / 2];
    const int bottom = bottoms[bottoms.size() / 2];
    return QRect(QPoint(0, top), QPoint(0, bottom));
}

// The word's characters over dots' glyphs as their shapes have them.
void readDots(const QImage& ink, EngineLines::Word& word, const QRect& rows, const GlyphConsensus::Grid& grid)
{
    QString asRead;
    for (const EngineLines::Symbol& symbol : word.symbols)
        asRead += symbol.text;
    if (asRead != word.text)
        return;
    const std::vector<int> columns = symbolColumns(word, grid);
    QString text;
    bool seen = false;  // a dot's glyph read as its shape has it
    for (size_t i = 0; i < word.symbols.size(); ++i) {
        EngineLines::Symbol& symbol = word.symbols[i];
        if (symbol.text.size() == 1 && (symbol.text[0].isPunct() || symbol.text[0].isDigit())) {
            const Shape shape = shapeIn(ink, GlyphConsensus::cellOf(columns[i], rows.top(), rows.bottom(), grid));
            if (const std::optional<QString> read = reading(symbol.text[0], shape))
                symbol.text = *read;
            seen = seen || (shape == Shape::period && symbol.text == u".")
                || (shape == Shape::colon && symbol.text == u":");
        }
        text += symbol.text;
    }
    word.text = text;
    // Sure now: a second reading of the word alone, enlarged as the line was, takes the dots
    // for commas again ("a.out" as "a,out").
    if (seen)
        word.confidence = 100;
}

// A period the engine passed over between two words, one cell apart, joins them again
// ("journal txt" for journal.txt).
void joinAtPeriods(const QImage& ink, Words& words, const QRect& rows, const GlyphConsensus::Grid& grid)
{
    for (size_t w = 1; w < words.size();) {
        EngineLines::Word& before = words[w - 1];
        const EngineLines::Word& after = words[w];
        const int last = GlyphConsensus::columnsOf(before.box, grid).second;
        const int first = GlyphConsensus::columnsOf(after.box, grid).first;
        const QRect cell = GlyphConsensus::cellOf(last + 1, rows.top(), rows.bottom(), grid);
        if (first != last + 2 || shapeIn(ink, cell) != Shape::period) {
            ++w;
            continue;
        }
        before.text += u'.' + after.text;
        before.symbols.push_back({QStringLiteral("."), cell});
        before.symbols.insert(before.symbols.end(), after.symbols.begin(), after.symbols.end());
        before.box |= after.box;
        before.confidence = 100;
        words.erase(words.begin() + qsizetype(w));
    }
}

} // namespace

void mend(const QImage& ink, std::vector<std::vector<EngineLines::Word>>& lines)
{
    const GlyphConsensus::Grid grid = GlyphConsensus::gridOf(lines);
    if (grid.step <= 0)
        return;
    for (Words& words : lines) {
        if (words.empty())
            continue;
        const QRect rows = rowsOf(words);
        for (EngineLines::Word& word : words)
            readDots(ink, word, rows, grid);
        joinAtPeriods(ink, words, rows, grid);
    }
}

} // namespace tarnwick::DotGlyphs
