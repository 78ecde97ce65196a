#include "Tarnwick/Core/Text/ColumnLayout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tarnwick::ColumnLayout {

namespace {

using Lines = QList<RecognizedLine>;

// A gutter is at least this many characters wide, ...
constexpr double gutterCharacters = 2;
// ... has text on each side in at least this many rows, and text starting along its right
// edge in as many, ...
constexpr int sideRows = 2;
// ... with at least this many lines of running text on one side.
constexpr int runningLines = 2;
// A line of running text holds at least this many words of letters, ...
constexpr qsizetype runningWords = 4;
// ... and they make up at least this share of its words: the sizes, dates and times of a
// listing's row are its cells, not prose. Its owners, month and name are words of letters,
// but only half of the row ("2 root root 45056 Dec 15 21:24 bin").
constexpr double runningShare = 2.0 / 3.0;
// A column ends where its next line would lie further below its last one than this many
// typical line heights (a status line under a sidebar is not part of it).
constexpr double columnBreak = 4;

double heightOf(const Rect& box)
{
    return box.maxY() - box.minY();
}

// A word mostly of letters: "/dev" and "journal.txt" are, "7.8G" and "21:24" are not.
bool isWordOfLetters(const QString& word)
{
    const auto letters = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
    return 2 * letters > word.size();
}

bool isRunningText(const RecognizedLine& line)
{
    const QStringList words = line.text.split(u' ', Qt::SkipEmptyParts);
    const auto ofLetters = std::count_if(words.begin(), words.end(), isWordOfLetters);
    return ofLetters >= runningWords && double(ofLetters) >= runningShare * double(words.size());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The typical width of a character: the median over the lines of their width per character.
double characterWidth(const Lines& lines)
{
    std::vector<double> widths;
    for (const RecognizedLine& line : lines) {
        const double width = line.box.maxX() - line.box.minX();
        if (width > 0)
            widths.push_back(width / double(line.text.size()));
    }
    return median(std::move(widths));
}

double lineHeight(const Lines& lines)
{
    std::vector<double> heights;
    for (const RecognizedLine& line : lines)
        heights.push_back(heightOf(line.box));
    return median(std::move(heights));
}

struct Strip {
    double left;
    double right;
};

enum class Side { left, right };

Side sideOf(const RecognizedLine& line, Strip strip)
{
    return line.box.maxX() <= strip.left ? Side::left : Side::right;
}

// The strip narrowed so that the row's lines leave it free: from the left by lines that end in
// it, from the right by lines that start in it a little before its right edge (the column
// beside it starts there, give or take a pixel). Nothing when a line covers the right edge or
// the strip becomes narrower than `least`.
std::optional<Strip> freeIn(const Lines& row, Strip strip, double least)
{
    const double edge = strip.right - least / 2;
    for (const RecognizedLine& line : row) {
        if (!(line.box.maxX() > strip.left && line.box.minX() < strip.right))
            continue;
        if (line.box.minX() >= edge)
            strip.right = line.box.minX();
        else if (line.box.maxX() < edge)
            strip.left = line.box.maxX();
        else
            return std::nullopt;
    }
    if (!(strip.right - strip.left >= least))
        return std::nullopt;
    return strip;
}

// A gutter through the rows [first, last].
struct Gutter {
    Strip strip;
    qsizetype first = 0;
    qsizetype last = 0;
    int left = 0;     // rows with text on its left
    int right = 0;    // and on its right
    int aligned = 0;  // rows whose text right of it starts at its right edge
};

// Where the text on each side of a growing gutter reaches, up and down (y grows upward).
struct Reach {
    struct Extent {
        double top = -INFINITY;
        double bottom = INFINITY;
    };
    Extent sides[2];

    Extent& operator[](Side side) { return sides[side == Side::left ? 0 : 1]; }

    void add(const Lines& row, Strip strip)
    {
        for (const RecognizedLine& line : row) {
            Extent& extent = (*this)[sideOf(line, strip)];
            extent.top = std::max(extent.top, line.box.maxY());
            extent.bottom = std::min(extent.bottom, line.box.minY());
        }
    }

    // Whether a line of the row lies further than `limit` below (or above) the text on its
    // side so far, with no text of that side between.
    bool breaks(const Lines& row, Strip strip, bool below, double limit)
    {
        return std::any_of(row.begin(), row.end(), [&](const RecognizedLine& line) {
            const Extent& extent = (*this)[sideOf(line, strip)];
            const double gap = below ? extent.bottom - line.box.maxY() : line.box.minY() - extent.top;
            return std::isfinite(gap) && gap > limit;
        });
    }
};

class GutterSearch {
public:
    GutterSearch(const QList<Lines>& rows, double least, double lineHeight)
        : m_rows(rows)
        , m_least(least)
        , m_break(columnBreak * lineHeight)
    {
    }

    std::optional<Gutter> best() const
    {
        std::optional<Gutter> best;
        std::vector<Gutter> seen;
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            Lines row = m_rows[r];
            std::stable_sort(row.begin(), row.end(),
                             [](const RecognizedLine& a, const RecognizedLine& b) { return a.box.minX() < b.box.minX(); });
            double reached = row.isEmpty() ? 0 : row.constFirst().box.maxX();
            for (qsizetype i = 1; i < row.size(); ++i) {
                const Strip gap{reached, row[i].box.minX()};
                reached = std::max(reached, row[i].box.maxX());
                if (!(gap.right - gap.left >= m_least) || alreadySeen(seen, r, gap))
                    continue;
                const Gutter gutter = through(r, gap);
                seen.push_back(gutter);
                if (isColumnBreak(gutter) && (!best || outranks(gutter, *best)))
                    best = gutter;
            }
        }
        return best;
    }

private:
    // The longer gutter first: the outer frame of the layout, a sidebar beside a page, before
    // the columns within the page.
    static bool outranks(const Gutter& a, const Gutter& b)
    {
        const qsizetype rowsA = a.last - a.first;
        const qsizetype rowsB = b.last - b.first;
        return rowsA != rowsB ? rowsA > rowsB : a.aligned > b.aligned;
    }

    static bool alreadySeen(const std::vector<Gutter>& seen, qsizetype row, Strip gap)
    {
        return std::any_of(seen.begin(), seen.end(), [&](const Gutter& g) {
            return row >= g.first && row <= g.last && gap.right == g.strip.right;
        });
    }

    // The gutter grown from the gap in a row through the rows above and below that leave it
    // free, up to where a column breaks off; less the rows at its top before there is text on
    // both sides (they read as rows before it: the title and toolbar above a sidebar and its
    // page).
    Gutter through(qsizetype row, Strip gap) const
    {
        Gutter gutter{gap, row, row};
        Reach reach;
        reach.add(m_rows[row], gap);
        while (gutter.first > 0) {
            const Lines& next = m_rows[gutter.first - 1];
            const std::optional<Strip> free = freeIn(next, gutter.strip, m_least);
            if (!free || reach.breaks(next, *free, false, m_break))
                break;
            gutter.strip = *free;
            reach.add(next, gutter.strip);
            --gutter.first;
        }
        while (gutter.last + 1 < m_rows.size()) {
            const Lines& next = m_rows[gutter.last + 1];
            const std::optional<Strip> free = freeIn(next, gutter.strip, m_least);
            if (!free || reach.breaks(next, *free, true, m_break))
                break;
            gutter.strip = *free;
            reach.add(next, gutter.strip);
            ++gutter.last;
        }
        qsizetype leftFrom = -1;
        qsizetype rightFrom = -1;
        for (qsizetype r = gutter.first; r <= gutter.last && (leftFrom < 0 || rightFrom < 0); ++r) {
            if (leftFrom < 0 && holdsText(m_rows[r], gutter.strip, Side::left))
                leftFrom = r;
            if (rightFrom < 0 && holdsText(m_rows[r], gutter.strip, Side::right))
                rightFrom = r;
        }
        gutter.first = std::max({gutter.first, leftFrom, rightFrom});
        for (qsizetype r = gutter.first; r <= gutter.last; ++r) {
            gutter.left += holdsText(m_rows[r], gutter.strip, Side::left);
            gutter.right += holdsText(m_rows[r], gutter.strip, Side::right);
            gutter.aligned += startsAt(m_rows[r], gutter.strip.right);
        }
        return gutter;
    }

    static bool holdsText(const Lines& row, Strip strip, Side side)
    {
        return std::any_of(row.begin(), row.end(), [&](const RecognizedLine& line) { return sideOf(line, strip) == side; });
    }

    // Whether the row's text right of the edge starts there (within half a gutter).
    bool startsAt(const Lines& row, double edge) const
    {
        return std::any_of(row.begin(), row.end(), [&](const RecognizedLine& line) {
            return line.box.minX() >= edge && line.box.minX() - edge <= m_least / 2;
        });
    }

    // Columns, not the cells of a table: running text beside the gutter on one side at least
    // (the lines nearest to it in their rows). And a column, whose lines start at one edge: a
    // gap between the words of a menu bar that happens to run on down beside a sidebar is no
    // column break.
    bool isColumnBreak(const Gutter& gutter) const
    {
        if (gutter.left < sideRows || gutter.right < sideRows || gutter.aligned < sideRows)
            return false;
        int left = 0;
        int right = 0;
        for (qsizetype r = gutter.first; r <= gutter.last; ++r) {
            const RecognizedLine* nearestLeft = nullptr;
            const RecognizedLine* nearestRight = nullptr;
            for (const RecognizedLine& line : m_rows[r]) {
                if (sideOf(line, gutter.strip) == Side::left) {
                    if (!nearestLeft || line.box.maxX() > nearestLeft->box.maxX())
                        nearestLeft = &line;
                } else if (!nearestRight || line.box.minX() < nearestRight->box.minX()) {
                    nearestRight = &line;
                }
            }
            left += nearestLeft && isRunningText(*nearestLeft);
            right += nearestRight && isRunningText(*nearestRight) && startsAt({*nearestRight}, gutter.strip.right);
        }
        return left >= runningLines || right >= runningLines;
    }

    const QList<Lines>& m_rows;
    const double m_least;
    const double m_break;
};

void split(const Lines& lines, double least, double height, QList<Lines>& blocks)
{
    if (lines.isEmpty())
        return;
    const QList<Lines> rows = visualRows(lines);
    const std::optional<Gutter> gutter = GutterSearch(rows, least, height).best();
    if (!gutter) {
        blocks.append(lines);
        return;
    }
    Lines parts[4];  // before, left, right, after
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (const RecognizedLine& line : rows[r]) {
            const int part = r < gutter->first ? 0 : r > gutter->last ? 3 : sideOf(line, gutter->strip) == Side::left ? 1 : 2;
            parts[part].append(line);
        }
    }
    for (const Lines& part : parts)
        split(part, least, height, blocks);
}

} // namespace

QList<QList<RecognizedLine>> visualRows(const QList<RecognizedLine>& lines)
{
    Lines sorted;
    for (const RecognizedLine& line : lines) {
        if (!line.text.isEmpty())
            sorted.append(line);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecognizedLine& a, const RecognizedLine& b) { return a.box.midY() > b.box.midY(); });

    QList<Lines> rows;
    for (const RecognizedLine& line : sorted) {
        if (!rows.isEmpty()) {
            const Rect& previous = rows.constLast().constLast().box;
            const double limit = 0.5 * std::min(heightOf(previous), heightOf(line.box));
            if (std::abs(line.box.midY() - previous.midY()) < limit) {
                rows.last().append(line);
                continue;
            }
        }
        rows.append({line});
    }
    return rows;
}

QList<QList<RecognizedLine>> blocks(const QList<RecognizedLine>& lines)
{
    Lines withText;
    for (const RecognizedLine& line : lines) {
        if (!line.text.isEmpty())
            withText.append(line);
    }
    QList<Lines> result;
    const double least = gutterCharacters * characterWidth(withText);
    if (least > 0)
        split(withText, least, lineHeight(withText), result);
    else if (!withText.isEmpty())
        result.append(withText);
    return result;
}

} // namespace tarnwick::ColumnLayout
