#include "Tarnwick/Platform/Media/RepaintPhase.h"

#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

constexpr qint64 remembered = 1'000'000;
constexpr size_t fewest = 12;
// How closely the repaints must keep to one phase: the length of their mean direction on the
// period's circle (1: all at one phase; 3 ms of spread either way at 60 fps give about 0.55,
// repaints at random phases about 1/sqrt(count)).
constexpr double steadiness = 0.45;

} // namespace

RepaintPhase::RepaintPhase(double period)
    : m_period(std::max(1.0, period))
{
}

void RepaintPhase::add(qint64 time)
{
    m_times.push_back(time);
    while (!m_times.empty() && m_times.front() < m_times.back() - remembered)
        m_times.pop_front();
}

std::optional<qint64> RepaintPhase::tickAfter(qint64 now) const
{
    if (m_times.size() < fewest)
        return std::nullopt;
    // Phases as angles around the period, relative to the latest repaint to keep the numbers
    // small; their mean direction is the repaints' phase.
    const qint64 anchor = m_times.back();
    double x = 0, y = 0;
    for (const qint64 time : m_times) {
        const double angle = 2 * std::numbers::pi * std::fmod(double(time - anchor), m_period) / m_period;
        x += std::cos(angle);
        y += std::sin(angle);
    }
    x /= double(m_times.size());
    y /= double(m_times.size());
    if (std::hypot(x, y) < steadiness)
        return std::nullopt;
    const double phase = std::atan2(y, x) / (2 * std::numbers::pi) * m_period;
    const double target = double(anchor) + phase + m_period / 2;
    const double periods = std::ceil((double(now) - target) / m_period);
    return qint64(std::llround(target + std::max(0.0, periods) * m_period));
}

} // namespace tarnwick
