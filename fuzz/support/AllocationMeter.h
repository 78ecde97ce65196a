#pragma once

#include <cstdint>

// The bytes the process holds on the heap, counted at every allocation and release in any
// library (Qt, libjpeg, libheif ...), so that a target can bound what one call needed at its
// peak and see that a call gives everything back. Under AddressSanitizer it counts through the
// sanitizer's hooks; otherwise it stands in for glibc's malloc family in the executable.
namespace brackwen::fuzz {

class AllocationMeter {
public:
    // Starts counting the peak from what is held now.
    AllocationMeter();

    // The most held at any moment since construction, above what was held then.
    int64_t peak() const;
    // What is held now, above what was held at construction (negative when less).
    int64_t growth() const;

private:
    int64_t m_start;
};

} // namespace brackwen::fuzz
