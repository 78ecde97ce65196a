#pragma once

#include "Tarnwick/Core/Stitching/Stitcher.h"

#include <QHashFunctions>
#include <QImage>
#include <QString>

#include <optional>

namespace tarnwick {

// Stitches a scrolling capture whichever way the page scrolls. While the direction is open,
// every frame goes to a stitcher that expects downward scrolling and, mirrored top to bottom,
// to a second one for which upward scrolling looks like downward scrolling. The first of
// them that adds rows settles the direction and is kept alone.
class TwoWayStitcher {
public:
    enum class Direction { down, up };

    explicit TwoWayStitcher(int maxHeight);

    Stitcher::Outcome add(const QImage& frame);

    // Nothing while undecided.
    std::optional<Direction> direction() const { return m_direction; }
    int height() const { return m_main.height(); }
    // As the stream delivered it (unmirrored); nothing when no frame added rows yet and the
    // mirrored copy cannot be made.
    std::optional<QImage> lowestFrame() const;
    std::optional<QImage> image() const;
    std::optional<QImage> preview(int width) const;
    QString explain(const QImage& frame) const;

    // The image mirrored top to bottom, as a standard bitmap.
    static std::optional<QImage> flipped(const QImage& image);

private:
    Stitcher::Outcome addUndecided(const QImage& frame);
    bool isUp() const { return m_direction == Direction::up; }

    std::optional<Direction> m_direction;
    // The downward stitcher while undecided.
    Stitcher m_main;
    // Fed with mirrored frames while undecided.
    std::optional<Stitcher> m_upward;
};

inline size_t qHash(TwoWayStitcher::Direction direction, size_t seed = 0)
{
    return ::qHash(static_cast<int>(direction), seed);
}

} // namespace tarnwick
