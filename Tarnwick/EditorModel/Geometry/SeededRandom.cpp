/*
 * Folds a 16-byte id into a 64-bit state, then advances and scrambles that state for each draw,
 * with arithmetic wrapping modulo 2^64.
 */
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"

#include <QByteArray>

namespace tarnwick {

namespace {

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15;

std::uint64_t bigEndian(const QByteArray& bytes, int offset)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | std::uint8_t(bytes[offset + i]);
    return value;
}

std::uint64_t seedOf(const QUuid& id)
{
    const QByteArray bytes = id.toRfc4122();
    // Without the multiplication, equal halves would cancel to 0 and swapped halves would share a
    // seed.
    return bigEndian(bytes, 0) ^ (bigEndian(bytes, 8) * golden);
}

} // namespace

SeededRandom::SeededRandom(const QUuid& id) : m_state(seedOf(id))
{
}

std::uint64_t SeededRandom::next()
{
    m_state += golden;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

} // namespace tarnwick
