#pragma once

// A deterministic picture of a maximised terminal for the PNG benchmark and the encoder tests:
// a dark page of monospaced, anti-aliased glyphs in a fixed grid of cells, with prompts,
// listings, compiler output and code in a few colours, a tab bar and a scroll bar. Words come
// from a fixed vocabulary with a few frequent ones, so that the same runs of cells recur as they
// do in real output. Drawn pixel by pixel, without fonts, so the same seed gives the same bytes.

#include "bench/SyntheticCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace brackwen::bench {

class SyntheticTerminal : SyntheticCanvas {
public:
    // An opaque image in the standard bitmap format (RGBA, premultiplied).
    static QImage make(int width, int height, std::uint64_t seed = 1)
    {
        SyntheticTerminal t(width, height, seed);
        t.paint();
        return t.m_image;
    }

private:
    // Stroke ends on the glyph's 4 x 6 design grid.
    struct Stroke {
        float x0, y0, x1, y1;
    };

    static constexpr int glyphCount = 94; // the printable ASCII characters but space
    static constexpr Rgb background{30, 30, 30};
    static constexpr Rgb foreground{204, 204, 204};
    static constexpr std::array<Rgb, 6> palette{{{138, 226, 52}, {114, 159, 207}, {239, 41, 41}, {252, 233, 79},
                                                 {52, 226, 226}, {173, 127, 168}}};

    SyntheticTerminal(int width, int height, std::uint64_t seed)
        : SyntheticCanvas(width, height, seed)
        , m_unit(std::max(1, height / 1080))
        , m_cellWidth(9 * m_unit)
        , m_cellHeight(19 * m_unit)
    {
        makeGlyphs();
        makeVocabulary();
    }

    // Each glyph: two to four strokes, rendered once as coverage (0 ... 255) of a cell.
    void makeGlyphs()
    {
        m_glyphs.resize(size_t(glyphCount));
        for (auto& coverage : m_glyphs) {
            std::vector<Stroke> strokes;
            const int count = between(2, 4);
            for (int i = 0; i < count; ++i) {
                strokes.push_back({float(between(0, 4)), float(between(0, 6)), float(between(0, 4)),
                                   float(between(0, 6))});
            }
            coverage = render(strokes);
        }
    }

    std::vector<std::uint8_t> render(const std::vector<Stroke>& strokes) const
    {
        std::vector<std::uint8_t> coverage(size_t(m_cellWidth) * size_t(m_cellHeight));
        // The design grid sits in the cell with a margin; strokes are about 1.2 units wide.
        const float scaleX = 1.5f * float(m_unit);
        const float scaleY = 2.0f * float(m_unit);
        const float left = 1.5f * float(m_unit);
        const float top = 3.5f * float(m_unit);
        const float halfWidth = 0.6f * float(m_unit);
        for (int y = 0; y < m_cellHeight; ++y) {
            for (int x = 0; x < m_cellWidth; ++x) {
                const float px = float(x) + 0.5f;
                const float py = float(y) + 0.5f;
                float nearest = 1e9f;
                for (const Stroke& s : strokes) {
                    const float ax = left + s.x0 * scaleX, ay = top + s.y0 * scaleY;
                    const float bx = left + s.x1 * scaleX, by = top + s.y1 * scaleY;
                    const float dx = bx - ax, dy = by - ay;
                    const float length2 = dx * dx + dy * dy;
                    const float t = length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.f, 1.f) : 0.f;
                    nearest = std::min(nearest, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
                }
                const float c = std::clamp(halfWidth + 0.5f - nearest, 0.f, 1.f);
                coverage[size_t(y * m_cellWidth + x)] = std::uint8_t(std::lround(c * 255));
            }
        }
        return coverage;
    }

    // Words are runs of glyph numbers; the first few are the frequent ones.
    void makeVocabulary()
    {
        for (int i = 0; i < 300; ++i) {
            std::vector<int> word(size_t(between(2, 10)));
            for (int& g : word)
                g = between(0, glyphCount - 1);
            m_words.push_back(word);
        }
    }
    const std::vector<int>& word()
    {
        // Roughly Zipf: small indices far more often.
        const double u = double(next() % 10000) / 10000.0;
        return m_words[size_t(std::min<double>(m_words.size() - 1, std::floor(std::pow(u, 3.0) * double(m_words.size()))))];
    }


    void glyph(int column, int row, int index, Rgb ink)
    {
        const std::vector<std::uint8_t>& coverage = m_glyphs[size_t(index)];
        const int x0 = m_left + column * m_cellWidth;
        const int y0 = m_top + row * m_cellHeight;
        for (int y = 0; y < m_cellHeight; ++y) {
            for (int x = 0; x < m_cellWidth; ++x) {
                const int c = coverage[size_t(y * m_cellWidth + x)];
                if (c == 0)
                    continue;
                set(x0 + x, y0 + y,
                    {background.r + ((ink.r - background.r) * c + 127) / 255, background.g + ((ink.g - background.g) * c + 127) / 255,
                     background.b + ((ink.b - background.b) * c + 127) / 255});
            }
        }
    }

    // Writes words from the cursor on; false when the line is full.
    bool words(int& column, int row, int count, Rgb ink, int separator = 1)
    {
        for (int i = 0; i < count; ++i) {
            const std::vector<int>& w = word();
            if (column + int(w.size()) >= m_columns)
                return false;
            for (const int g : w)
                glyph(column++, row, g, ink);
            column += separator;
        }
        return true;
    }

    void paint()
    {
        const int u = m_unit;
        const int w = m_image.width();
        const int h = m_image.height();
        fill(0, 0, w, h, background);
        // Tab bar and scroll bar, as the terminal's window draws them.
        fill(0, 0, w, 34 * u, {48, 48, 48});
        for (int tab = 0; tab < 3; ++tab)
            fill(tab * 220 * u + 4 * u, 4 * u, 212 * u, 30 * u, tab == 0 ? background : Rgb{58, 58, 58});
        fill(w - 12 * u, 34 * u, 12 * u, h - 34 * u, {40, 40, 40});
        fill(w - 10 * u, h * 2 / 3, 8 * u, h / 4, {90, 90, 90});

        m_left = 8 * u;
        m_top = 40 * u;
        m_columns = (w - 24 * u - m_left) / m_cellWidth;
        const int rows = (h - m_top) / m_cellHeight;
        for (int row = 0; row < rows;) {
            switch (between(0, 5)) {
            case 0:
            case 1:
                row = prompt(row);
                break;
            case 2:
                row = listing(row, rows);
                break;
            case 3:
                row = compilerOutput(row, rows);
                break;
            default:
                row = code(row, rows);
                break;
            }
        }
    }

    // "user@host:~/src$ command arguments"
    int prompt(int row)
    {
        int column = 0;
        words(column, row, 1, palette[0], 0);
        glyph(column++, row, 31, palette[0]);
        words(column, row, 1, palette[1], 0);
        glyph(column++, row, 3, foreground);
        ++column;
        words(column, row, between(1, 5), foreground);
        return row + 1;
    }

    // Columns of names in a few colours, as ls prints them.
    int listing(int row, int rows)
    {
        const int lines = between(2, 12);
        const int columnWidth = 24;
        for (int i = 0; i < lines && row < rows; ++i, ++row) {
            for (int column = 0; column + columnWidth < m_columns; column += columnWidth) {
                int at = column;
                const int kind = between(0, 3);
                words(at, row, 1, kind == 0 ? palette[1] : kind == 1 ? palette[0] : foreground, 0);
            }
        }
        return row;
    }

    // "file:line:column: warning: words [flag]", with a frequent prefix.
    int compilerOutput(int row, int rows)
    {
        const int lines = between(3, 20);
        for (int i = 0; i < lines && row < rows; ++i, ++row) {
            int column = 0;
            words(column, row, 1, foreground, 0);
            glyph(column++, row, 25, foreground);
            words(column, row, 1, foreground, 0);
            glyph(column++, row, 25, foreground);
            ++column;
            words(column, row, 1, between(0, 2) == 0 ? palette[2] : palette[5]);
            words(column, row, between(3, 14), foreground);
        }
        return row;
    }

    // Indented lines with syntax colours.
    int code(int row, int rows)
    {
        const int lines = between(5, 30);
        for (int i = 0; i < lines && row < rows; ++i, ++row) {
            int column = 4 * between(0, 4);
            const int count = between(0, 8);
            for (int k = 0; k < count; ++k) {
                const Rgb ink = between(0, 3) == 0 ? palette[size_t(between(0, int(palette.size()) - 1))] : foreground;
                if (!words(column, row, 1, ink))
                    break;
            }
        }
        return row;
    }

    int m_unit;
    int m_cellWidth;
    int m_cellHeight;
    int m_left = 0;
    int m_top = 0;
    int m_columns = 0;
    std::vector<std::vector<std::uint8_t>> m_glyphs;
    std::vector<std::vector<int>> m_words;
};

} // namespace brackwen::bench
