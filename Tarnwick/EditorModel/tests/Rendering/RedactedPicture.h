#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/Core/Images/Bitmap.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>

#include <cstdlib>

// A picture with a secret for tests of redactions that must keep hiding it: a fine pattern of
// a colour found nowhere else (every effect then blends it into something else).
namespace redacted {

inline const QColor secret(255, 0, 255);
inline const tarnwick::Rect hidden{140, 20, 30, 30};

// 200 x 120, green, with the secret over `hidden`.
inline QImage picture()
{
    QImage image(200, 120, tarnwick::Bitmap::standardFormat);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(QColor(40, 160, 90));
    for (int y = int(hidden.y); y < int(hidden.maxY()); ++y)
        for (int x = int(hidden.x); x < int(hidden.maxX()); ++x)
            image.setPixelColor(x, y, (x + y) % 2 ? secret : QColor(Qt::black));
    return image;
}

inline bool showsSecret(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - secret.red()) + c.green() + std::abs(c.blue() - secret.blue()) < 90)
                return true;
        }
    }
    return false;
}

} // namespace redacted
