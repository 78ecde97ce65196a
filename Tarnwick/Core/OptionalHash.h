#pragma once

#include <QHashFunctions>

#include <optional>

namespace tarnwick {

// Qt has no qHash for std::optional; an empty value and a present one hash apart.
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed = 0)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace tarnwick
