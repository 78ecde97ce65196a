/*
 * Keeps two newest-first lists of card identifiers and works out how many cards fit and where they
 * sit. An identifier leaves the open list through push or close, which both record it with
 * rememberClosed, or through discard, which drops it from both lists. The two geometry functions
 * are static and touch neither list.
 */
#include "Tarnwick/Core/Geometry/QuickAccessStack.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace tarnwick {

QList<QUuid> QuickAccessStack::push(const QUuid& id, qsizetype limit)
{
    // Removing first means that pushing an open card again moves it to the front instead of
    // listing it twice.
    m_open.removeAll(id);
    m_open.prepend(id);
    const qsizetype kept = std::max<qsizetype>(limit, 1);
    QList<QUuid> pushedOut;
    while (m_open.size() > kept) {
        const QUuid oldest = m_open.takeLast();
        rememberClosed(oldest);
        pushedOut.append(oldest);
    }
    return pushedOut;
}

void QuickAccessStack::close(const QUuid& id)
{
    if (m_open.removeAll(id) > 0)
        rememberClosed(id);
}

void QuickAccessStack::discard(const QUuid& id)
{
    m_open.removeAll(id);
    m_recentlyClosed.removeAll(id);
}

std::optional<QUuid> QuickAccessStack::popRecentlyClosed()
{
    if (m_recentlyClosed.isEmpty())
        return std::nullopt;
    return m_recentlyClosed.takeFirst();
}

QList<QUuid> QuickAccessStack::overflowing(qsizetype limit) const
{
    return m_open.mid(std::max<qsizetype>(limit, 1));
}

qsizetype QuickAccessStack::capacity(double cardHeight, double visibleHeight, double margin, double spacing)
{
    // n cards need n heights but only n - 1 gaps, hence the one spacing added on top: height 100,
    // visible 500, margin 10 and spacing 10 give floor(490 / 110) = 4.
    const double fitting = std::floor((visibleHeight - 2 * margin + spacing) / (cardHeight + spacing));
    // Also catches NaN from a zero-sized card: at least one card is always shown.
    if (!(fitting >= 1))
        return 1;
    // Compared as doubles, so an infinite or huge quotient is never cast to an integer.
    return fitting >= double(maxVisible) ? maxVisible : qsizetype(fitting);
}

QList<CocoaRect> QuickAccessStack::layout(qsizetype count, Size cardSize, const CocoaRect& frame,
                                          QuickAccessSettings::Corner corner, double margin, double spacing)
{
    const double x = corner == QuickAccessSettings::Corner::bottomRight ? frame.maxX() - margin - cardSize.width
                                                                        : frame.minX() + margin;
    QList<CocoaRect> frames;
    for (qsizetype i = 0; i < count; ++i) {
        const double y = frame.minY() + margin + double(i) * (cardSize.height + spacing);
        frames.append(CocoaRect(x, y, cardSize.width, cardSize.height));
    }
    return frames;
}

void QuickAccessStack::rememberClosed(const QUuid& id)
{
    m_recentlyClosed.removeAll(id);
    m_recentlyClosed.prepend(id);
    // Each call adds at most one entry, so dropping one is enough.
    if (m_recentlyClosed.size() > maxRecentlyClosed)
        m_recentlyClosed.removeLast();
}

size_t qHash(const QuickAccessStack& stack, size_t seed)
{
    return qHashMulti(seed, stack.open(), stack.recentlyClosed());
}

} // namespace tarnwick
