/*
 * Supplies the fixed list of aspect ratios, built on the first call and shared by later ones, and
 * hashes a preset by name and ratio.
 */
#include "Tarnwick/Core/Geometry/AspectPreset.h"

#include "Tarnwick/Core/Geometry/Point.h"

namespace tarnwick {

const QList<AspectPreset>& AspectPreset::all()
{
    // Callers keep an index into this list, so reordering changes what a kept index selects; index
    // 0 is the free selection.
    static const QList<AspectPreset> presets{
        {QString(), std::nullopt},
        {QStringLiteral("1:1"), 1.0},
        {QStringLiteral("4:3"), 4.0 / 3.0},
        {QStringLiteral("3:2"), 1.5},
        {QStringLiteral("16:9"), 16.0 / 9.0},
        {QStringLiteral("5:4"), 1.25},
        {QStringLiteral("4:5"), 0.8},
        {QStringLiteral("3:4"), 0.75},
        {QStringLiteral("9:16"), 0.5625},
    };
    return presets;
}

size_t qHash(const AspectPreset& preset, size_t seed)
{
    seed = ::qHash(preset.name, seed);
    seed = ::qHash(preset.ratio.has_value(), seed);
    return preset.ratio ? hashCoordinate(*preset.ratio, seed) : seed;
}

} // namespace tarnwick
