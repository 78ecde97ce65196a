/*
 * Looks a mark's path up under the lock, lets the caller's maker build it with the lock released
 * on a miss, then locks again to store the result. Lookup, storing and counting share one static
 * store, created on first use.
 */
#include "Tarnwick/EditorModel/Geometry/PathCache.h"

#include "Tarnwick/Core/OptionalHash.h"

#include <mutex>
#include <unordered_map>

namespace tarnwick {

namespace {

struct KeyHash {
    size_t operator()(const PathCache::Key& key) const { return qHash(key); }
};

// clear() keeps the buckets, so emptying the full store costs no new allocation of them.
struct Store {
    std::mutex lock;
    std::unordered_map<PathCache::Key, PathCache::Shared, KeyHash> paths;
};

Store& store()
{
    static Store shared;
    return shared;
}

} // namespace

PathCache::Key PathCache::Key::of(const Annotation& mark)
{
    return {mark.id, mark.shape, mark.lineWidth, mark.lineStyle, mark.smoothing};
}

size_t qHash(const PathCache::Key& key, size_t seed)
{
    seed = qHash(key.id, seed);
    seed = qHash(key.shape, seed);
    seed = hashCoordinate(key.lineWidth, seed);
    seed = hashOptional(key.lineStyle, seed);
    return hashOptional(key.smoothing, seed);
}

PathCache::Shared PathCache::path(const Annotation& mark, const Maker& make)
{
    Key key = Key::of(mark);
    Store& s = store();
    {
        std::lock_guard guard(s.lock);
        if (const auto found = s.paths.find(key); found != s.paths.end())
            return found->second;
    }
    std::optional<VectorPath> made = make();
    // A failed or empty build leaves no trace, so the next call with the same mark state runs its
    // maker again.
    if (!made || made->isEmpty())
        return nullptr;
    Shared shared = std::make_shared<const VectorPath>(std::move(*made));
    std::lock_guard guard(s.lock);
    // Checked before the insertion, so the count stays within 256. Paths already handed out
    // outlive the clearing, because their holders share ownership.
    if (qsizetype(s.paths.size()) >= capacity)
        s.paths.clear();
    s.paths.insert_or_assign(std::move(key), shared);
    return shared;
}

qsizetype PathCache::count()
{
    Store& s = store();
    std::lock_guard guard(s.lock);
    return qsizetype(s.paths.size());
}

} // namespace tarnwick
