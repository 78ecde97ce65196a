/*
 * Produces the patches for pixelated and blurred marks and remembers them. patch() tries the
 * cache, and on a miss render() fetches the mark's noise tile and runs the filter from the options
 * or the built-in one. Patches are dropped when the picture's cache key changes, while noise tiles
 * stay until keepOnly() removes them, so a mark keeps its grain when its rect or the picture
 * changes.
 */
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/EditorModel/Rendering/RedactionFilters.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>

namespace tarnwick {

RedactionEffects::RedactionEffects() : RedactionEffects(Options{})
{
}

RedactionEffects::RedactionEffects(Options options) : m_options(std::move(options))
{
}

// A quarter of the shorter side: 200 × 80 gives 20, and below 40 pixels the floor of 10 applies.
double RedactionEffects::cellSize(QSize rect)
{
    return std::max(std::min(rect.width(), rect.height()) * 0.25, 10.0);
}

// A fifth of the shorter side: 200 × 80 gives 16, and below 60 pixels the floor of 12 applies.
double RedactionEffects::blurRadius(QSize rect)
{
    return std::max(std::min(rect.width(), rect.height()) / 5.0, 12.0);
}

std::optional<QImage> RedactionEffects::filter(const QImage& base, const QRect& rect, RedactMode mode,
                                               const QImage* noise)
{
    switch (mode) {
    case RedactMode::pixelate:
        // The grid starts at the rect's bottom-left corner, where the cells have always started.
        return RedactionFilters::pixelate(base, rect, cellSize(rect.size()),
                                          QPointF(rect.left(), rect.top() + rect.height()), noise);
    case RedactMode::blur:
        return RedactionFilters::blur(base, rect, blurRadius(rect.size()), posterizeLevels, noise);
    case RedactMode::blackout: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QImage> RedactionEffects::patch(const Rect& rect, RedactMode mode, const QUuid& id, const QImage& base)
{
    // Must come before the lookup, because an entry is compared by rect and mode and does not
    // record its picture.
    if (m_cachedBase != base.cacheKey()) {
        m_patches.clear();
        m_cachedBase = base.cacheKey();
    }
    const QRect r = pixelRects::clipped(rect, base.size());
    if (r.isEmpty() || mode == RedactMode::blackout)
        return std::nullopt;
    // The cut rect is compared, so two rects that cover the same pixels of the picture share a
    // patch.
    if (const auto found = m_patches.constFind(id);
        found != m_patches.cend() && found->rect == r && found->mode == mode)
        return found->image;
    std::optional<QImage> made = render(r, mode, id, base);
    if (made)
        m_patches.insert(id, Entry{r, mode, *made});
    return made;
}

std::optional<QImage> RedactionEffects::render(const QRect& rect, RedactMode mode, const QUuid& id, const QImage& base)
{
    if (mode == RedactMode::blackout)
        return std::nullopt;
    const std::optional<QImage> noise = noiseImage(id);
    // Points into the local optional, which has to outlive the filter call; null means the filter
    // runs without noise.
    const QImage* tile = noise ? &*noise : nullptr;
    std::optional<QImage> made = m_options.filter ? m_options.filter(base, rect, mode, tile)
                                                  : filter(base, rect, mode, tile);
    // A filter from the options may answer any size; a wrong one counts as a failure, since
    // drawing it into the rect would stretch it.
    if (made && made->size() != rect.size())
        return std::nullopt;
    return made;
}

std::optional<QImage> RedactionEffects::noiseImage(const QUuid& id)
{
    if (const auto found = m_noise.constFind(id); found != m_noise.cend())
        return *found;
    std::optional<QImage> tile = makeNoise(id);
    // A failure is not stored, so the next call tries again.
    if (tile)
        m_noise.insert(id, *tile);
    return tile;
}

std::optional<QImage> RedactionEffects::makeNoise(const QUuid& id) const
{
    // One draw from the system's generator seeds the tile's own, which is far cheaper per pixel.
    const std::uint64_t seed = m_options.noiseSeed ? *m_options.noiseSeed ^ SeededRandom(id).next()
                                                   : QRandomGenerator::system()->generate64();
    // Both halves of the 64-bit seed go in as 32-bit words.
    const quint32 words[] = {quint32(seed), quint32(seed >> 32)};
    QRandomGenerator random(words, 2);
    QByteArray bytes(noiseSize * noiseSize * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        // bounded() excludes its limit, so grey runs from 0 to 56 and stays within the alpha, as a
        // premultiplied pixel requires.
        const char grey = char(random.bounded(noiseAlpha + 1));
        bytes[i] = grey;
        bytes[i + 1] = grey;
        bytes[i + 2] = grey;
        bytes[i + 3] = char(noiseAlpha);
    }
    return Bitmap::image(noiseSize, noiseSize, bytes);
}

// A mark that returns later gets a new tile: the same grain with a fixed seed, another one from
// the system's generator.
void RedactionEffects::keepOnly(const QSet<QUuid>& ids)
{
    m_patches.removeIf([&](const auto& item) { return !ids.contains(item.key()); });
    m_noise.removeIf([&](const auto& item) { return !ids.contains(item.key()); });
}

std::optional<RedactionEffects::Entry> RedactionEffects::entry(const QUuid& id) const
{
    if (const auto found = m_patches.constFind(id); found != m_patches.cend())
        return *found;
    return std::nullopt;
}

} // namespace tarnwick
