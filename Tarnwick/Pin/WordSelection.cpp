/*
 * Flattens recognised lines into one list of words and keeps the selection as an inclusive pair of
 * indices into it. Both ends of a drag are matched to their nearest word, so a drag that starts or
 * ends between words still selects.
 */
#include "Tarnwick/Pin/WordSelection.h"

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// The recogniser's boxes have y up with the origin at the bottom.
QRectF topDown(const Rect& box)
{
    // A box at y 0.7 with height 0.1 gets its top at 1 - 0.7 - 0.1 = 0.2.
    return QRectF(box.x, 1.0 - box.y - box.height, box.width, box.height);
}

double distance(const QRectF& box, QPointF point)
{
    // Zero while the point lies between the two edges, else the gap to the nearer one.
    const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
    const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

WordSelection::WordSelection(const QList<RecognizedLine>& lines)
{
    int index = 0;
    for (const RecognizedLine& line : lines) {
        if (line.words.isEmpty()) {
            m_words.append({line.text, topDown(line.box), index});
        } else {
            for (const RecognizedWord& word : line.words)
                m_words.append({word.text, topDown(word.box), index});
        }
        ++index;
    }
}

std::optional<qsizetype> WordSelection::wordAt(QPointF point) const
{
    std::optional<qsizetype> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        const double d = distance(m_words[i].box, point);
        // Strictly less, so of equally near words the first in reading order wins.
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

void WordSelection::select(QPointF from, QPointF to)
{
    const std::optional<qsizetype> a = wordAt(from);
    const std::optional<qsizetype> b = wordAt(to);
    if (!a || !b) {
        m_range.reset();
        return;
    }
    // Ordered, so dragging backwards gives the same run.
    m_range = std::pair{std::min(*a, *b), std::max(*a, *b)};
}

void WordSelection::selectAll()
{
    if (m_words.isEmpty())
        m_range.reset();
    else
        m_range = std::pair{qsizetype(0), m_words.size() - 1};
}

QString WordSelection::selectedText() const
{
    QString text;
    if (!m_range)
        return text;
    for (qsizetype i = m_range->first; i <= m_range->second; ++i) {
        // The separator goes before each word but the first, which leaves none at the end.
        if (i > m_range->first)
            text += m_words[i].line == m_words[i - 1].line ? QLatin1Char(' ') : QLatin1Char('\n');
        text += m_words[i].text;
    }
    return text;
}

} // namespace tarnwick
