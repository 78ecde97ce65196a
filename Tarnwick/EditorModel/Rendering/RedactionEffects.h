#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/RedactMode.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace tarnwick {

// The image patches of pixelated and blurred redactions, one per mark, kept while the mark
// and the picture stay the same, and a random noise tile per mark mixed into its patch so
// that the hidden pixels cannot be worked back from it. Blackout needs no patch. Belongs to
// one renderer and is used from one thread at a time.
class RedactionEffects {
public:
    // Makes the patch of a rect already cut to the picture; nothing when it cannot.
    using Filter = std::function<std::optional<QImage>(const QImage& base, const QRect& rect, RedactMode mode,
                                                       const QImage* noise)>;

    struct Options {
        // The noise from a fixed seed (with the mark id mixed in) instead of the system's
        // random generator: for images that must come out the same every time.
        std::optional<std::uint64_t> noiseSeed;
        // In place of filter() below.
        Filter filter;
    };

    struct Entry {
        QRect rect;
        RedactMode mode = RedactMode::pixelate;
        QImage image;
    };

    static constexpr int noiseSize = 256;
    // The tile's alpha, and the highest grey it draws (black to white at that alpha).
    static constexpr int noiseAlpha = 56;
    static constexpr int posterizeLevels = 12;

    RedactionEffects();
    explicit RedactionEffects(Options options);

    // The effect over integral(rect) ∩ the picture; nothing for blackout, for a rect that
    // misses the picture and when the filter fails (an older entry for the mark then stays).
    std::optional<QImage> patch(const Rect& rect, RedactMode mode, const QUuid& id, const QImage& base);
    // Made afresh; only the noise tile is stored.
    std::optional<QImage> render(const QRect& rect, RedactMode mode, const QUuid& id, const QImage& base);
    // The mark's tile, made on first use; nothing when it cannot be made.
    std::optional<QImage> noiseImage(const QUuid& id);
    std::optional<QImage> makeNoise(const QUuid& id) const;
    // Drops the patches and tiles of every other mark.
    void keepOnly(const QSet<QUuid>& ids);

    std::optional<Entry> entry(const QUuid& id) const;
    qsizetype noiseTiles() const { return m_noise.size(); }

    // Our filters: pixelate with cells of cellSize() on a grid from the rect's bottom-left
    // corner, or blur of blurRadius() posterized to 12 levels, the noise over either.
    static std::optional<QImage> filter(const QImage& base, const QRect& rect, RedactMode mode, const QImage* noise);
    static double cellSize(QSize rect);
    static double blurRadius(QSize rect);

private:
    Options m_options;
    QHash<QUuid, Entry> m_patches;
    QHash<QUuid, QImage> m_noise;
    // The picture the patches were cut from, by identity; never keeps it alive.
    std::optional<qint64> m_cachedBase;
};

} // namespace tarnwick
