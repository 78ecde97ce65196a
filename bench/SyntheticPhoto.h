#pragma once

// A deterministic, photo-like picture for the PNG benchmark and the encoder tests: a sky with
// soft clouds over a textured landscape, shaded round objects, detail at every scale (fractal
// value noise, as natural scenes have) and the grain of a camera sensor. Drawn pixel by pixel,
// so the same seed gives the same bytes.

#include "bench/SyntheticCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brackwen::bench {

class SyntheticPhoto : SyntheticCanvas {
public:
    // An opaque image in the standard bitmap format (RGBA, premultiplied).
    static QImage make(int width, int height, std::uint64_t seed = 1)
    {
        SyntheticPhoto p(width, height, seed);
        p.paint();
        return p.m_image;
    }

private:
    SyntheticPhoto(int width, int height, std::uint64_t seed)
        : SyntheticCanvas(width, height, seed)
    {
    }

    double uniform() { return double(next() % 1000000) / 1000000.0; }
    // About normal, mean 0, deviation 1 (the sum of four uniforms).
    double grain() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.732; }

    // Smooth noise in -1 ... 1 with features about `period` pixels apart: random values on a
    // lattice, interpolated with a smooth step.
    class ValueNoise {
    public:
        ValueNoise(SyntheticPhoto& source, int width, int height, double period)
            : m_period(period)
            , m_columns(int(width / period) + 3)
        {
            const int rows = int(height / period) + 3;
            m_values.resize(size_t(m_columns) * size_t(rows));
            for (double& v : m_values)
                v = source.uniform() * 2 - 1;
        }
        double at(int x, int y) const
        {
            const double fx = x / m_period, fy = y / m_period;
            const int ix = int(fx), iy = int(fy);
            const double tx = smooth(fx - ix), ty = smooth(fy - iy);
            const auto v = [&](int cx, int cy) { return m_values[size_t(cy * m_columns + cx)]; };
            const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
            const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
            return top + (bottom - top) * ty;
        }

    private:
        static double smooth(double t) { return t * t * (3 - 2 * t); }
        double m_period;
        int m_columns;
        std::vector<double> m_values;
    };

    // Fractal noise: octaves from `period` down to a few pixels, each half as strong.
    struct Fractal {
        std::vector<ValueNoise> octaves;
        Fractal(SyntheticPhoto& source, int width, int height, double period)
        {
            for (double p = period; p >= 2.0; p /= 2)
                octaves.emplace_back(source, width, height, p);
        }
        double at(int x, int y) const
        {
            double sum = 0, weight = 0.55;
            for (const ValueNoise& octave : octaves) {
                sum += weight * octave.at(x, y);
                weight *= 0.55;
            }
            return sum;
        }
    };

    struct Ball {
        double x, y, radius, r, g, b;
    };

    void paint()
    {
        const int w = m_image.width();
        const int h = m_image.height();
        const double scale = std::max(1.0, h / 1080.0);
        const Fractal clouds(*this, w, h, 400 * scale);
        const Fractal ground(*this, w, h, 160 * scale);
        const Fractal hills(*this, w, 1, 600 * scale);
        std::vector<Ball> balls;
        for (int i = 0; i < 7; ++i)
            balls.push_back({uniform() * w, h * (0.6 + 0.35 * uniform()), (40 + 120 * uniform()) * scale,
                             60 + 180 * uniform(), 60 + 180 * uniform(), 60 + 180 * uniform()});

        for (int y = 0; y < h; ++y) {
            uchar* line = m_image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const double horizon = h * (0.45 + 0.12 * hills.at(x, 0));
                double r, g, b;
                if (y < horizon) {
                    const double t = y / horizon;
                    const double cloud = std::clamp(clouds.at(x, y) * 2.2 + 0.1, 0.0, 1.0);
                    r = 70 + 90 * t + cloud * (235 - 70 - 90 * t);
                    g = 120 + 80 * t + cloud * (238 - 120 - 80 * t);
                    b = 200 + 40 * t + cloud * (240 - 200 - 40 * t);
                } else {
                    const double depth = (y - horizon) / std::max(1.0, h - horizon);
                    const double v = ground.at(x, y);
                    r = 70 + 50 * depth + 60 * v;
                    g = 100 + 30 * depth + 70 * v;
                    b = 50 + 20 * depth + 30 * v;
                }
                for (const Ball& ball : balls) {
                    const double dx = (x - ball.x) / ball.radius, dy = (y - ball.y) / ball.radius;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 >= 1)
                        continue;
                    // Lit from the upper left; the rim blends with what lies behind it.
                    const double light = 0.45 + 0.55 * std::max(0.0, -0.5 * dx - 0.6 * dy + 0.6 * std::sqrt(1 - d2));
                    const double edge = std::clamp((1 - std::sqrt(d2)) * ball.radius / 1.5, 0.0, 1.0);
                    r += edge * (ball.r * light - r);
                    g += edge * (ball.g * light - g);
                    b += edge * (ball.b * light - b);
                }
                const double luma = grain() * 2.0;
                line[4 * x + 0] = uchar(std::clamp(std::lround(r + luma + grain() * 0.8), 0L, 255L));
                line[4 * x + 1] = uchar(std::clamp(std::lround(g + luma + grain() * 0.8), 0L, 255L));
                line[4 * x + 2] = uchar(std::clamp(std::lround(b + luma + grain() * 0.8), 0L, 255L));
                line[4 * x + 3] = 255;
            }
        }
    }
};

} // namespace brackwen::bench
