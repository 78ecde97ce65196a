#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tarnwick {

// An aspect ratio offered by the selection overlay; no ratio means a free selection.
struct AspectPreset {
    QString name;
    std::optional<double> ratio;  // width divided by height

    // The presets in the order the overlay offers them; the overlay keeps the index.
    static const QList<AspectPreset>& all();

    friend bool operator==(const AspectPreset&, const AspectPreset&) = default;
};

size_t qHash(const AspectPreset& preset, size_t seed = 0);

} // namespace tarnwick
