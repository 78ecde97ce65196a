#include "Tarnwick/EditorModel/Rendering/BoxBlur.h"

#include "Tarnwick/EditorModel/Rendering/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tarnwick {

namespace {

// Division by the window's size as a multiplication: exact for every sum a window of
// fewer than 4,096 pixels can reach.
struct Divider {
    explicit Divider(int size)
        : half(std::uint64_t(size / 2))
        , factor((std::uint64_t(1) << 32) / std::uint64_t(size) + 1)
    {
    }
    uchar operator()(std::uint64_t sum) const { return uchar(((sum + half) * factor) >> 32); }
    std::uint64_t half;
    std::uint64_t factor;
};

// One box pass over a lane of n values `step` elements apart, read from `in`, written to `out`.
template <typename In>
void boxLane(const In* in, uchar* out, int n, qsizetype step, int radius, const Divider& divide)
{
    const auto at = [&](int i) { return std::uint64_t(in[qsizetype(std::clamp(i, 0, n - 1)) * step]); };
    std::uint64_t sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += at(k);
    const In* last = in + qsizetype(n - 1) * step;
    for (int i = 0; i < n; ++i) {
        out[qsizetype(i) * step] = divide(sum);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        sum += entering < n ? in[qsizetype(entering) * step] : *last;
        sum -= leaving > 0 ? in[qsizetype(leaving) * step] : *in;
    }
}

void horizontal(uchar* bits, int width, int height, qsizetype stride, int channels, const std::array<int, 3>& radii)
{
    // Tasks of at least 64 KB, so that small planes (mark shadows) stay on one thread.
    ParallelRows::run(height, std::max(16, (1 << 16) / std::max(1, width * channels)), [=](int begin, int end) {
        const std::size_t size = std::size_t(width) * std::size_t(channels);
        // Written before they are read: not cleared.
        auto a = std::make_unique_for_overwrite<uchar[]>(size);
        auto b = std::make_unique_for_overwrite<uchar[]>(size);
        for (int y = begin; y < end; ++y) {
            uchar* row = bits + y * stride;
            std::memcpy(a.get(), row, size);
            for (std::size_t pass = 0; pass < radii.size(); ++pass) {
                const Divider divide(2 * radii[pass] + 1);
                for (int c = 0; c < channels; ++c)
                    boxLane(a.get() + c, b.get() + c, width, channels, radii[pass], divide);
                std::swap(a, b);
            }
            std::memcpy(row, a.get(), size);
        }
    });
}

// Columns in bands: each band sweeps down the rows with one running sum per byte, so the
// reads stay along rows.
void vertical(uchar* bits, int width, int height, qsizetype stride, int channels, const std::array<int, 3>& radii)
{
    const int rowBytes = width * channels;
    constexpr int bandBytes = 256;
    const int bands = (rowBytes + bandBytes - 1) / bandBytes;
    ParallelRows::run(bands, std::max(1, (1 << 16) / (bandBytes * std::max(1, height))), [=](int firstBand, int endBand) {
        // Written before they are read: not cleared.
        auto a = std::make_unique_for_overwrite<uchar[]>(std::size_t(bandBytes) * std::size_t(height));
        auto b = std::make_unique_for_overwrite<uchar[]>(std::size_t(bandBytes) * std::size_t(height));
        std::vector<std::uint64_t> sums(bandBytes);
        for (int band = firstBand; band < endBand; ++band) {
            const int x0 = band * bandBytes;
            const int n = std::min(bandBytes, rowBytes - x0);
            for (int y = 0; y < height; ++y)
                std::memcpy(a.get() + qsizetype(y) * n, bits + y * stride + x0, std::size_t(n));
            for (int radius : radii) {
                const Divider divide(2 * radius + 1);
                const auto row = [&](int y) { return a.get() + qsizetype(std::clamp(y, 0, height - 1)) * n; };
                std::fill(sums.begin(), sums.begin() + n, 0);
                for (int k = -radius; k <= radius; ++k) {
                    const uchar* r = row(k);
                    for (int i = 0; i < n; ++i)
                        sums[std::size_t(i)] += r[i];
                }
                for (int y = 0; y < height; ++y) {
                    uchar* out = b.get() + qsizetype(y) * n;
                    const uchar* entering = row(y + radius + 1);
                    const uchar* leaving = row(y - radius);
                    for (int i = 0; i < n; ++i) {
                        out[i] = divide(sums[std::size_t(i)]);
                        sums[std::size_t(i)] += entering[i];
                        sums[std::size_t(i)] -= leaving[i];
                    }
                }
                std::swap(a, b);
            }
            for (int y = 0; y < height; ++y)
                std::memcpy(bits + y * stride + x0, a.get() + qsizetype(y) * n, std::size_t(n));
        }
    });
}

} // namespace

BoxBlur::BoxBlur(double sigma)
{
    // Three boxes of widths wl or wl + 2 whose variances add up to sigma² (W. Jarosz; I. Kutskir).
    const double s = std::isfinite(sigma) ? std::clamp(sigma, 0.0, largestSigma) : 0.0;
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * s * s / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const double m = (12 * s * s - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int smaller = int(std::lround(m));
    for (int i = 0; i < n; ++i)
        m_radii[std::size_t(i)] = ((i < smaller ? lower : lower + 2) - 1) / 2;
}

int BoxBlur::support() const
{
    return m_radii[0] + m_radii[1] + m_radii[2];
}

void BoxBlur::apply(uchar* bits, int width, int height, qsizetype stride, int channels) const
{
    if (width <= 0 || height <= 0 || support() == 0)
        return;
    horizontal(bits, width, height, stride, channels, m_radii);
    vertical(bits, width, height, stride, channels, m_radii);
}

} // namespace tarnwick
