#pragma once

#include <QFont>
#include <QString>

namespace tarnwick {

// The one font of text labels: DejaVu Sans Bold, shipped with the application so that a label
// measures and looks the same on every machine, whatever fonts the desktop has.
class LabelFont {
public:
    LabelFont() = delete;

    // The family of the shipped font, registered with the font database on first use.
    static QString family();
    // The font at a size in pixels, unhinted so that its measures scale linearly. Qt refuses
    // sizes that are not positive; those give the smallest size instead.
    static QFont atPixelSize(double size);
};

} // namespace tarnwick
