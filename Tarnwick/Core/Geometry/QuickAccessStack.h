#pragma once

#include "Tarnwick/Core/Geometry/CocoaRect.h"
#include "Tarnwick/Core/Settings/QuickAccessSettings.h"
#include "Tarnwick/Core/Geometry/Size.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace tarnwick {

// Bookkeeping of the column of thumbnail cards: which are open (newest first), which were
// closed recently and can be brought back, how many fit and where each goes. The
// controller does all the window work; this only orders identifiers and computes frames.
class QuickAccessStack {
public:
    static constexpr qsizetype maxVisible = 6;
    static constexpr qsizetype maxRecentlyClosed = 10;

    // Newest first; no identifier twice.
    const QList<QUuid>& open() const { return m_open; }
    // Most recently closed first; no identifier twice; at most maxRecentlyClosed.
    const QList<QUuid>& recentlyClosed() const { return m_recentlyClosed; }

    // Puts the card on top. Returns the cards pushed out by the limit (at least 1), oldest
    // first; the caller closes them.
    QList<QUuid> push(const QUuid& id, qsizetype limit);
    // The user closed a card; a card that is not open is ignored.
    void close(const QUuid& id);
    // The card's capture went away: forget it everywhere, it cannot be restored.
    void discard(const QUuid& id);
    std::optional<QUuid> popRecentlyClosed();

    // The open cards beyond the limit (at least 1), in order.
    QList<QUuid> overflowing(qsizetype limit) const;

    // How many cards fit in the visible height: 1 ... maxVisible.
    static qsizetype capacity(double cardHeight, double visibleHeight, double margin, double spacing);
    // Card frames, y up: card 0 (the newest) lowest in the corner, each further one higher.
    static QList<CocoaRect> layout(qsizetype count, Size cardSize, const CocoaRect& frame,
                                   QuickAccessSettings::Corner corner, double margin, double spacing);

    friend bool operator==(const QuickAccessStack&, const QuickAccessStack&) = default;

private:
    void rememberClosed(const QUuid& id);

    QList<QUuid> m_open;
    QList<QUuid> m_recentlyClosed;
};

size_t qHash(const QuickAccessStack& stack, size_t seed = 0);

} // namespace tarnwick
