#pragma once

#include "Tarnwick/Core/Geometry/Size.h"

#include <QtGlobal>

#include <mutex>
#include <unordered_map>

namespace tarnwick {

// Measured sizes by key, shared between threads. Measuring happens outside the lock; the
// whole cache is emptied when a store finds it above `limit` entries.
template<typename Key, qsizetype limit>
class SizeCache {
public:
    template<typename Measure>
    Size find(Key key, Measure&& measure)
    {
        {
            std::lock_guard guard(m_lock);
            if (const auto found = m_sizes.find(key); found != m_sizes.end())
                return found->second;
        }
        const Size measured = measure();
        std::lock_guard guard(m_lock);
        if (qsizetype(m_sizes.size()) > limit)
            m_sizes.clear();
        m_sizes.insert_or_assign(std::move(key), measured);
        return measured;
    }

    qsizetype count() const
    {
        std::lock_guard guard(m_lock);
        return qsizetype(m_sizes.size());
    }

private:
    struct Hash {
        size_t operator()(const Key& key) const { return qHash(key); }
    };

    mutable std::mutex m_lock;
    std::unordered_map<Key, Size, Hash> m_sizes;
};

} // namespace tarnwick
