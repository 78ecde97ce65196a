#pragma once

// What the synthetic pictures draw with: an opaque image in the standard bitmap format (RGBA,
// premultiplied), set pixel by pixel, and numbers from a seeded xorshift generator, so that
// the same seed gives the same bytes on every machine.

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace brackwen::bench {

class SyntheticCanvas {
public:
    struct Rgb {
        int r, g, b;
    };

protected:
    SyntheticCanvas(int width, int height, std::uint64_t seed)
        : m_image(width, height, QImage::Format_RGBA8888_Premultiplied)
        , m_state(seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }

    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return std::uint32_t(m_state >> 11);
    }
    int between(int low, int high) { return low + int(next() % std::uint32_t(high - low + 1)); }

    // Components clamped to 0 ... 255; nothing outside the picture.
    void set(int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
            return;
        uchar* p = m_image.scanLine(y) + 4 * x;
        p[0] = uchar(std::clamp(c.r, 0, 255));
        p[1] = uchar(std::clamp(c.g, 0, 255));
        p[2] = uchar(std::clamp(c.b, 0, 255));
        p[3] = 255;
    }
    void fill(int x0, int y0, int w, int h, Rgb c)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                set(x, y, c);
    }

    QImage m_image;

private:
    std::uint64_t m_state;
};

} // namespace brackwen::bench
