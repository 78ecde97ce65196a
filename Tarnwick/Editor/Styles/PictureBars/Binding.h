#pragma once

#include <functional>

namespace tarnwick {

// A value a control edits without owning it: read it afresh each time, write it back whole,
// and let its owner decide what is stored (limits, what "automatic" means).
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

} // namespace tarnwick
