#pragma once

#include <functional>

namespace tarnwick {

// Splits rows 0 … count − 1 into bands and runs body(begin, end) on each, on the global
// thread pool and on the calling thread, and returns when every band is done. The caller
// takes bands too, so the work finishes even when the pool is busy (or is the caller's own).
// Called from inside a band, it runs on that thread alone.
class ParallelRows {
public:
    ParallelRows() = delete;

    using Body = std::function<void(int begin, int end)>;

    // Bands of at least minimumBand rows; small jobs stay on the calling thread.
    static void run(int count, int minimumBand, const Body& body);
    // How many threads take part at most.
    static int threads();
};

} // namespace tarnwick
