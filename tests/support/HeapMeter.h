#pragma once

// The bytes the process holds on the heap, counted at every allocation and release in any
// library (Qt, libjpeg, libheif ...), so that a test can bound what a call held at its peak
// and see that it gives everything back. Under AddressSanitizer it counts through the
// sanitizer's hooks; under the other sanitizers, which bring their own allocator, it does not
// count; otherwise HeapMeter.cpp stands in for glibc's malloc family in the executable.

#include <cstdint>
#include <functional>
#include <optional>

namespace brackwen::testing {

class HeapMeter {
public:
    // Whether this build counts.
    static bool counts();

    // Starts counting the peak from what is held now.
    HeapMeter();

    // The most held at any moment since construction, above what was held then.
    std::int64_t peak() const;
    // What is held now, above what was held at construction (negative when less).
    std::int64_t growth() const;

private:
    std::int64_t m_start;
};

// How far the heap grew above its size at the start while `body` ran; nothing when the
// heap is not counted.
std::optional<std::int64_t> heapPeakDuring(const std::function<void()>& body);

} // namespace brackwen::testing
