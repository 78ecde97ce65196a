#pragma once

#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

// The process-wide store of hand-drawn paths, which are costly to build: one immutable path
// per mark state (id, shape, width, line style, smoothing; not colour or pointer), at most
// 256 of them, emptied all at once when full. The lock is held only for a lookup and for a
// store, never while a path is built, so makers may use the cache themselves and several
// threads may build the same path; the later store wins.
class PathCache {
public:
    PathCache() = delete;

    // One immutable path, safe to hand between threads.
    using Shared = std::shared_ptr<const VectorPath>;
    using Maker = std::function<std::optional<VectorPath>()>;

    struct Key {
        QUuid id;
        Shape shape;
        double lineWidth = 0;
        std::optional<LineStyle> lineStyle;
        std::optional<StrokeSmoothing> smoothing;

        static Key of(const Annotation& mark);
        friend bool operator==(const Key&, const Key&) = default;
    };

    // The stored path of the mark's state, or the maker's (called at most once, only on a
    // miss). Nothing, and nothing stored, when the maker gives none or an empty path.
    static Shared path(const Annotation& mark, const Maker& make);

    static constexpr qsizetype capacity = 256;
    // How many paths are stored now.
    static qsizetype count();
};

size_t qHash(const PathCache::Key& key, size_t seed = 0);

} // namespace tarnwick
