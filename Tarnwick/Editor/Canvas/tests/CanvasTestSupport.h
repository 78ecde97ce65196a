#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <cstdlib>

namespace tarnwick::testing {

// Runs xdotool against the test display and waits for it; its exit code.
inline int xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The share of pixels of two pictures that differ by more than a small step in any channel
// (rounding of anti-aliased edges); 1 when their sizes differ.
inline double differingShare(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 24 || std::abs(a.green() - b.green()) > 24
                || std::abs(a.blue() - b.blue()) > 24)
                ++differing;
        }
    }
    return double(differing) / (qint64(shown.width()) * shown.height());
}

} // namespace tarnwick::testing
