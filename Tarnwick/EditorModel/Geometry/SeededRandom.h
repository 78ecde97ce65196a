#pragma once

#include <QUuid>

#include <cstdint>

namespace tarnwick {

// The deterministic generator behind the hand-drawn line style (SplitMix64). Seeded from a
// mark's id, it gives the same sequence on every redraw, export and reopening, so a mark
// looks the same every time. Every value costs exactly one draw.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t state) : m_state(state) { }
    // a XOR (b × 0x9E3779B97F4A7C15) of the id's two big-endian halves a and b.
    explicit SeededRandom(const QUuid& id);

    std::uint64_t next();
    // In [0, 1), from the top 53 bits.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    // In [low, high); the width high − low is taken as a double first.
    double in(double low, double high)
    {
        const double width = high - low;
        return low + unit() * width;
    }
    // In [0, 2π).
    double angle() { return 0 + unit() * 6.283185307179586; }

    std::uint64_t state() const { return m_state; }

private:
    std::uint64_t m_state;
};

} // namespace tarnwick
