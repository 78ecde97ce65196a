#pragma once

// A deterministic, screenshot-like picture for the PNG benchmark and the encoder tests:
// a dithered gradient wallpaper, windows with flat chrome, icons, lines of anti-aliased "text" from
// a fixed set of glyph shapes (so that shapes repeat as they do in real text), a dark code
// editor and one smooth photo-like area. Drawn pixel by pixel, without fonts or QPainter,
// so the same seed gives the same bytes on every machine.

#include "bench/SyntheticCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace brackwen::bench {

class SyntheticScreenshot : SyntheticCanvas {
public:
    // An opaque image in the standard bitmap format (RGBA, premultiplied).
    static QImage make(int width, int height, std::uint64_t seed = 1)
    {
        SyntheticScreenshot s(width, height, seed);
        s.paint();
        return s.m_image;
    }

private:
    SyntheticScreenshot(int width, int height, std::uint64_t seed)
        : SyntheticCanvas(width, height, seed)
        , m_unit(std::max(1, height / 1080))
    {
        for (auto& glyph : m_glyphs)
            glyph = std::uint64_t(next()) & ((1ull << 35) - 1);
    }

    Rgb get(int x, int y) const
    {
        const uchar* p = m_image.constScanLine(y) + 4 * x;
        return {p[0], p[1], p[2]};
    }
    static Rgb mix(Rgb a, Rgb b, double t)
    {
        return {int(std::lround(a.r + (b.r - a.r) * t)), int(std::lround(a.g + (b.g - a.g) * t)),
                int(std::lround(a.b + (b.b - a.b) * t))};
    }

    void paint()
    {
        wallpaper();
        const int w = m_image.width();
        const int h = m_image.height();
        const int u = m_unit;
        window(w / 20, h / 12, w / 2, h * 2 / 3, false);
        window(w * 2 / 5, h / 5, w / 2, h * 3 / 5, true);
        window(w / 8, h * 3 / 5, w / 3, h / 3, false);
        fill(0, 0, w, 24 * u, {236, 236, 240}); // top panel
        for (int i = 0; i < 12; ++i)
            icon(w - (i + 1) * 28 * u, 4 * u, 16 * u);
        text(12 * u, 8 * u, w / 3, {40, 40, 40}, {236, 236, 240});
    }

    void wallpaper()
    {
        const Rgb top{38, 70, 120};
        const Rgb bottom{180, 110, 150};
        const int w = m_image.width();
        const int h = m_image.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double t = (double(y) / h) * 0.8 + (double(x) / w) * 0.2;
                const Rgb c = mix(top, bottom, t);
                const int dither = int(next() % 3) - 1; // as a dithered gradient renderer leaves it
                set(x, y, {c.r + dither, c.g + dither, c.b + dither});
            }
        }
    }

    void window(int x0, int y0, int w, int h, bool dark)
    {
        const int u = m_unit;
        const Rgb border{150, 150, 155};
        fill(x0 - 1, y0 - 1, w + 2, h + 2, border);
        const Rgb chrome = dark ? Rgb{50, 52, 58} : Rgb{230, 230, 232};
        const Rgb page = dark ? Rgb{30, 31, 36} : Rgb{255, 255, 255};
        const Rgb ink = dark ? Rgb{210, 210, 200} : Rgb{30, 30, 30};
        const int title = 30 * u;
        fill(x0, y0, w, title, chrome);
        for (int i = 0; i < 3; ++i)
            fill(x0 + (10 + 20 * i) * u, y0 + 9 * u, 12 * u, 12 * u, Rgb{230 - 60 * i, 90 + 50 * i, 80});
        text(x0 + 90 * u, y0 + 8 * u, w / 3, ink, chrome);
        const int side = w / 5;
        fill(x0, y0 + title, side, h - title, dark ? Rgb{40, 42, 48} : Rgb{242, 242, 246});
        for (int row = 0; row * 26 * u + 40 * u < h - title; ++row) {
            const int y = y0 + title + 10 * u + row * 26 * u;
            icon(x0 + 10 * u, y, 16 * u);
            text(x0 + 34 * u, y + 2 * u, side - 44 * u, ink, dark ? Rgb{40, 42, 48} : Rgb{242, 242, 246});
        }
        fill(x0 + side, y0 + title, w - side, h - title, page);
        const int left = x0 + side + 20 * u;
        const int right = x0 + w - 20 * u;
        int y = y0 + title + 16 * u;
        const int photoTop = y0 + h / 2;
        while (y + 20 * u < y0 + h) {
            if (!dark && y >= photoTop && y < photoTop + h / 4) {
                photo(left, y, (right - left) / 2, h / 4 - 10 * u);
                y += h / 4;
                continue;
            }
            const Rgb colour = dark ? syntax() : (between(0, 9) == 0 ? Rgb{20, 90, 200} : ink);
            const int indent = dark ? 16 * u * between(0, 3) : 0;
            text(left + indent, y, right - left - indent, colour, page);
            y += (between(0, 7) == 0 ? 34 : 20) * u;
        }
        for (int i = 0; i < 4; ++i)
            button(x0 + side + 20 * u + i * 110 * u, y0 + h - 40 * u, 96 * u, 26 * u);
    }

    Rgb syntax()
    {
        static constexpr std::array<Rgb, 5> colours{{{210, 210, 200}, {86, 156, 214}, {206, 145, 120},
                                                     {106, 153, 85}, {197, 134, 192}}};
        return colours[next() % colours.size()];
    }

    // A row of words; each glyph is a fixed 5 x 7 pattern scaled by the unit, its edges
    // blended with the background as anti-aliasing would.
    void text(int x, int y, int width, Rgb ink, Rgb paper)
    {
        const int u = m_unit;
        const int advance = 7 * u;
        int cursor = x;
        const int end = x + width * between(5, 10) / 10;
        while (cursor + advance < end) {
            const int word = between(2, 9);
            for (int i = 0; i < word && cursor + advance < end; ++i, cursor += advance)
                glyph(cursor, y, m_glyphs[next() % m_glyphs.size()], ink, paper);
            cursor += advance;
        }
    }

    void glyph(int x, int y, std::uint64_t bits, Rgb ink, Rgb paper)
    {
        const int u = m_unit;
        for (int gy = 0; gy < 7; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                if (!(bits >> (gy * 5 + gx) & 1))
                    continue;
                for (int dy = 0; dy < u; ++dy)
                    for (int dx = 0; dx < u; ++dx)
                        set(x + gx * u + dx, y + 2 * u + gy * u + dy, ink);
                set(x + gx * u + u, y + 2 * u + gy * u, mix(paper, ink, 0.35)); // soft right edge
            }
        }
    }

    void icon(int x, int y, int size)
    {
        const Rgb a{between(40, 220), between(40, 220), between(40, 220)};
        const Rgb b{a.r / 2, a.g / 2, a.b / 2};
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx)
                set(x + dx, y + dy, mix(a, b, double(dy) / size));
    }

    void button(int x, int y, int w, int h)
    {
        for (int dy = 0; dy < h; ++dy)
            fill(x, y + dy, w, 1, mix(Rgb{250, 250, 252}, Rgb{215, 215, 222}, double(dy) / h));
        text(x + 8 * m_unit, y + 4 * m_unit, w - 16 * m_unit, {30, 30, 30}, {235, 235, 240});
    }

    // Smooth colour fields with a little grain: what a photo or a video frame adds.
    void photo(int x0, int y0, int w, int h)
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double fx = double(x) / w;
                const double fy = double(y) / h;
                const int grain = int(next() % 7) - 3;
                set(x0 + x, y0 + y,
                    {int(120 + 90 * std::sin(fx * 6.1 + fy * 2.3)) + grain,
                     int(110 + 80 * std::sin(fy * 5.3 - fx * 1.7)) + grain,
                     int(100 + 70 * std::cos((fx + fy) * 4.2)) + grain});
            }
        }
    }

    int m_unit;
    std::array<std::uint64_t, 40> m_glyphs{};
};

} // namespace brackwen::bench
