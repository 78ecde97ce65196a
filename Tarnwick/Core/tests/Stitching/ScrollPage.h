#pragma once

// A deterministic tall "web page" for the scroll matching and stitching tests and benchmarks:
// lines of text-like glyph blocks in paragraphs, now and then a picture, and static bars that
// play a fixed header and footer. Frames are cut from it at known offsets, the way a screen
// area shows a page scrolled to that offset. Drawn straight into scanlines, so the same seed
// gives the same bytes everywhere.

#include <QColorSpace>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tarnwick::testing {

class ScrollPage {
public:
    static constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;

    struct Rgb {
        int r, g, b;
    };

    // An opaque page of text lines, paragraph gaps and pictures.
    static QImage page(int width, int height, std::uint64_t seed)
    {
        ScrollPage p(width, height, seed);
        p.paintPage();
        return p.m_image;
    }

    // A static bar with buttons and a title: a header or footer.
    static QImage bar(int width, int height, std::uint64_t seed)
    {
        ScrollPage p(width, height, seed);
        p.paintBar();
        return p.m_image;
    }

    // A terminal's output of `seq first ...`: one number per line at the left edge, in a
    // 6 x 13 cell font, dark on white; the rest of each line is empty.
    static QImage numberLines(int width, int height, int first)
    {
        ScrollPage p(width, height, 0);
        fill(p.m_image, 0, 0, width, height, {255, 255, 255});
        for (int line = 0; line * lineHeight < height; ++line) {
            const QByteArray digits = QByteArray::number(first + line);
            for (int i = 0; i < digits.size(); ++i)
                p.glyph(2 + 6 * i, line * lineHeight + 10, 5, 8, digitBits[digits[i] - '0'], {0, 0, 0});
        }
        return p.m_image;
    }
    static constexpr int lineHeight = 13;

    static QImage uniform(int width, int height, Rgb colour)
    {
        QImage image = blank(width, height);
        fill(image, 0, 0, width, height, colour);
        return image;
    }

    // What the screen area shows with the page scrolled to offset: the header, the page's
    // rows offset ..< offset + (height - header - footer), the footer. Either bar may be null.
    static QImage frame(const QImage& page, int offset, int height, const QImage& header = {},
                        const QImage& footer = {})
    {
        QImage frame = blank(page.width(), height);
        const int viewport = height - header.height() - footer.height();
        copyRows(frame, 0, header, 0, header.height());
        copyRows(frame, header.height(), page, offset, viewport);
        copyRows(frame, height - footer.height(), footer, 0, footer.height());
        return frame;
    }

    // A frame read in the middle of a repaint: upper's rows above row, lower's from row on.
    static QImage torn(const QImage& upper, const QImage& lower, int row)
    {
        QImage frame = upper.copy();
        copyRows(frame, row, lower, row, upper.height() - row);
        return frame;
    }

    // Every colour channel moved by up to amplitude levels, the same for the same seed.
    static QImage noisy(const QImage& image, int amplitude, std::uint64_t seed)
    {
        QImage noisy = image.convertToFormat(format);
        ScrollPage random(1, 1, seed);
        for (int row = 0; row < noisy.height(); ++row) {
            uchar* p = noisy.scanLine(row);
            for (int x = 0; x < noisy.width(); ++x, p += 4) {
                for (int c = 0; c < 3; ++c)
                    p[c] = uchar(std::clamp(p[c] + random.between(-amplitude, amplitude), 0, 255));
            }
        }
        return noisy;
    }

    // What the screen area shows with the page scrolled half a row past offset: every page
    // row blends two, as smooth scrolling draws it.
    static QImage halfRowPast(const QImage& page, int offset, int height, const QImage& header = {},
                              const QImage& footer = {})
    {
        QImage frame = ScrollPage::frame(page, offset, height, header, footer);
        const QImage next = ScrollPage::frame(page, offset + 1, height, header, footer);
        for (int row = header.height(); row < height - footer.height(); ++row) {
            uchar* p = frame.scanLine(row);
            const uchar* q = next.constScanLine(row);
            for (int i = 0; i < frame.width() * 4; ++i)
                p[i] = uchar((p[i] + q[i] + 1) / 2);
        }
        return frame;
    }

    // The tall image a perfect stitch of frames covering page rows from ..< to gives.
    static QImage tall(const QImage& page, int from, int to, const QImage& header = {}, const QImage& footer = {})
    {
        QImage tall = blank(page.width(), header.height() + (to - from) + footer.height());
        copyRows(tall, 0, header, 0, header.height());
        copyRows(tall, header.height(), page, from, to - from);
        copyRows(tall, tall.height() - footer.height(), footer, 0, footer.height());
        return tall;
    }

    // The first row where two images differ (in the standard format), or nothing when they
    // are equal; a size difference counts as row -1.
    static std::optional<int> firstDifferentRow(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return -1;
        const QImage x = a.convertToFormat(format);
        const QImage y = b.convertToFormat(format);
        for (int row = 0; row < x.height(); ++row) {
            if (std::memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0)
                return row;
        }
        return std::nullopt;
    }

    static QImage blank(int width, int height)
    {
        QImage image(width, height, format);
        image.fill(0u);
        image.setColorSpace(QColorSpace::SRgb);
        return image;
    }

    static void fill(QImage& image, int x, int y, int w, int h, Rgb c)
    {
        const int x0 = std::max(x, 0), x1 = std::min(x + w, image.width());
        const int y0 = std::max(y, 0), y1 = std::min(y + h, image.height());
        for (int row = y0; row < y1; ++row) {
            uchar* p = image.scanLine(row) + 4 * x0;
            for (int col = x0; col < x1; ++col, p += 4) {
                p[0] = uchar(c.r);
                p[1] = uchar(c.g);
                p[2] = uchar(c.b);
                p[3] = 255;
            }
        }
    }

private:
    ScrollPage(int width, int height, std::uint64_t seed)
        : m_image(blank(width, height))
        , m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)
    {
        for (auto& glyph : m_glyphs) {
            do
                glyph = std::uint16_t(next() & 0x7FFF);
            while (__builtin_popcount(glyph) < 5);
        }
    }

    static void copyRows(QImage& to, int toRow, const QImage& from, int fromRow, int count)
    {
        for (int k = 0; k < count; ++k) {
            std::memcpy(to.scanLine(toRow + k), from.constScanLine(fromRow + k),
                        size_t(std::min(to.width(), from.width())) * 4);
        }
    }

    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return std::uint32_t(m_state >> 16);
    }
    int between(int low, int high) { return low + int(next() % std::uint32_t(high - low + 1)); }

    // A glyph: a 3 x 5 bit pattern stretched over w x h pixels, its bottom on the baseline.
    void glyph(int x, int baseline, int w, int h, std::uint16_t bits, Rgb ink)
    {
        for (int gy = 0; gy < 5; ++gy) {
            const int top = baseline - h + gy * h / 5;
            const int bottom = baseline - h + (gy + 1) * h / 5;
            for (int gx = 0; gx < 3; ++gx) {
                if (bits & (1u << (gy * 3 + gx)))
                    fill(m_image, x + gx * w / 3, top, (gx + 1) * w / 3 - gx * w / 3, bottom - top, ink);
            }
        }
    }

    void textLine(int y, int pitch, Rgb ink)
    {
        const int capHeight = pitch - between(5, 7);
        const int baseline = y + pitch - 3;
        int x = between(16, 48);
        const int end = m_image.width() * between(45, 95) / 100;
        while (x < end) {
            const int letters = between(2, 9);
            for (int i = 0; i < letters && x < end; ++i) {
                const int w = between(4, 8);
                const int kind = between(0, 9);
                const std::uint16_t bits = m_glyphs[next() % m_glyphs.size()];
                if (kind < 6)
                    glyph(x, baseline, w, capHeight * 2 / 3, bits, ink); // x-height
                else if (kind < 9)
                    glyph(x, baseline, w, capHeight, bits, ink); // ascender
                else
                    glyph(x, baseline + 3, w, capHeight * 2 / 3 + 3, bits, ink); // descender
                x += w + between(1, 2);
            }
            x += between(5, 11);
        }
    }

    void picture(int y, int h)
    {
        const Rgb from{between(40, 200), between(40, 200), between(40, 200)};
        const Rgb to{between(40, 200), between(40, 200), between(40, 200)};
        const int left = between(16, 60);
        const int right = m_image.width() - between(16, 120);
        for (int row = 0; row < h; ++row) {
            const Rgb c{from.r + (to.r - from.r) * row / h, from.g + (to.g - from.g) * row / h,
                        from.b + (to.b - from.b) * row / h};
            fill(m_image, left, y + row, right - left, 1, c);
        }
        for (int i = between(3, 8); i > 0; --i) {
            fill(m_image, between(left, right - 40), y + between(0, h - 10), between(10, 80), between(4, h / 2),
                 {between(0, 255), between(0, 255), between(0, 255)});
        }
    }

    void paintPage()
    {
        const Rgb paper{between(244, 252), between(244, 252), between(240, 250)};
        fill(m_image, 0, 0, m_image.width(), m_image.height(), paper);
        int y = between(6, 20);
        Rgb ink{between(10, 90), between(10, 90), between(10, 90)};
        int pitch = between(15, 22);
        while (y < m_image.height()) {
            const int kind = between(0, 99);
            if (kind < 7) {
                y += between(8, 28); // paragraph gap
                ink = {between(10, 90), between(10, 90), between(10, 90)};
                pitch = between(15, 22);
            } else if (kind < 11) {
                const int h = between(40, 140);
                picture(y, h);
                y += h + between(6, 16);
            } else {
                textLine(y, pitch, ink);
                y += pitch;
            }
        }
    }

    void paintBar()
    {
        const Rgb face{between(200, 235), between(205, 235), between(210, 240)};
        const int h = m_image.height();
        fill(m_image, 0, 0, m_image.width(), h, face);
        fill(m_image, 0, 0, m_image.width(), 1, {150, 150, 160});
        fill(m_image, 0, h - 1, m_image.width(), 1, {150, 150, 160});
        int x = between(8, 20);
        while (x < m_image.width() - 60) {
            const int w = between(24, 90);
            fill(m_image, x, h / 4, w, h / 2, {between(60, 180), between(60, 180), between(60, 180)});
            x += w + between(10, 40);
        }
        textLine(std::max(0, h / 2 - 10), std::min(18, h), {30, 30, 40});
    }

    // The ten digits in 3 x 5 bit patterns, bit 3 * row + column, row 0 at the top.
    static constexpr std::array<std::uint16_t, 10> digitBits{
        0b111'101'101'101'111, 0b111'010'010'011'010, 0b111'001'111'100'111, 0b111'100'111'100'111,
        0b100'100'111'101'101, 0b111'100'111'001'111, 0b111'101'111'001'111, 0b100'100'100'100'111,
        0b111'101'111'101'111, 0b111'100'111'101'111,
    };

    QImage m_image;
    std::uint64_t m_state;
    std::array<std::uint16_t, 40> m_glyphs{};
};

} // namespace tarnwick::testing
