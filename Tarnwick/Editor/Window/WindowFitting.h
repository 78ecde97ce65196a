#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace tarnwick {

// The sums behind an editor window's size and zoom: how large it opens, how it grows when
// the canvas does, and what each zoom command makes of the magnification. Points throughout,
// but for the displayed rectangles, which are picture pixels.
class WindowFitting {
public:
    WindowFitting() = delete;

    static constexpr double minMagnification = 0.05;
    static constexpr double maxMagnification = 8;
    static constexpr double zoomStep = 1.25;
    // Room the window keeps around the picture for its frame and bars.
    static constexpr double widthAllowance = 20;
    static constexpr double heightAllowance = 120;
    static constexpr double screenInset = 40;
    static constexpr int minimumWidth = 560;
    static constexpr int minimumHeight = 360;

    static double clamped(double magnification);
    // The magnification at which the canvas fills the clip area in one direction and fits in
    // the other; 1 for an empty canvas or area.
    static double fitting(QSizeF clip, QSizeF canvas);
    static double zoomedIn(double magnification) { return clamped(magnification * zoomStep); }
    static double zoomedOut(double magnification) { return clamped(magnification / zoomStep); }
    // The bottom bar's toggle: at about 100 % it fits, anywhere else it goes to 100 %.
    static double toggled(double magnification, double fittingMagnification);

    struct Opening {
        double magnification = 1;
        QSize contentSize;
    };
    // The first size of a window showing `canvas`, on a screen whose visible frame is given:
    // never above 100 %, inside the frame less the inset, and as wide as its toolbar needs
    // unless the screen is narrower.
    static Opening opening(QSizeF canvas, QRectF visibleFrame, double requiredWidth,
                           int minimumHeight = WindowFitting::minimumHeight);

    // The frame of a window whose displayed rectangle grew from `before` to `after`, widened
    // on the sides where it grew and kept on the visible frame; none when it need not grow.
    // `pointsPerPixel` is the magnification over the picture's scale. Qt's screen coordinates
    // (y downward).
    static std::optional<QRect> grown(QRect frame, const Rect& before, const Rect& after, double pointsPerPixel,
                                      QSizeF clip, QRect visibleFrame);
    // The frame cut to the visible frame's size, then moved inside it.
    static QRect fitted(QRect frame, QRect visibleFrame);
};

} // namespace tarnwick
