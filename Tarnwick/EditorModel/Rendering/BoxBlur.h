#pragma once

#include <QtGlobal>

#include <array>

namespace tarnwick {

// A Gaussian blur made of three box blurs, which comes within a few per cent of the true
// kernel at a cost that does not grow with the radius. Each pass repeats the edge pixels
// outward, so a plane cut out of a larger picture with a margin of support() pixels comes
// out exactly as if the whole picture had been blurred.
class BoxBlur {
public:
    // The widest deviation blurred; wider ones are treated as this one (a region that wide is
    // a flat average already).
    static constexpr double largestSigma = 1000;

    explicit BoxBlur(double sigma);

    // The radii of the three passes.
    const std::array<int, 3>& radii() const { return m_radii; }
    // How far a pixel's value reaches: the sum of the radii.
    int support() const;

    // Blurs every byte channel of a plane in place: width × height pixels of `channels`
    // bytes, `stride` bytes from row to row. Rows and column bands run in parallel.
    void apply(uchar* bits, int width, int height, qsizetype stride, int channels) const;

private:
    std::array<int, 3> m_radii{};
};

} // namespace tarnwick
