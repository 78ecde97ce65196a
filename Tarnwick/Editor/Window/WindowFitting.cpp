/*
 * Turns the sizes of picture, clip area and screen into a magnification or a window rectangle,
 * keeping no state between calls. Computed magnifications pass through clamped, so they stay from
 * 0.05 to 8. A grown frame ends in fitted, which holds it on the screen.
 */
#include "Tarnwick/Editor/Window/WindowFitting.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double WindowFitting::clamped(double magnification)
{
    // std::clamp lets NaN through, since its comparisons all fail, so anything not finite becomes
    // 100 % here; infinity too gives 1, not 8.
    if (!std::isfinite(magnification))
        return 1;
    return std::clamp(magnification, minMagnification, maxMagnification);
}

double WindowFitting::fitting(QSizeF clip, QSizeF canvas)
{
    if (canvas.width() <= 0 || canvas.height() <= 0 || clip.width() <= 0 || clip.height() <= 0)
        return 1;
    return clamped(std::min(clip.width() / canvas.width(), clip.height() / canvas.height()));
}

double WindowFitting::toggled(double magnification, double fittingMagnification)
{
    return std::abs(magnification - 1) <= 0.01 ? clamped(fittingMagnification) : 1.0;
}

WindowFitting::Opening WindowFitting::opening(QSizeF canvas, QRectF visibleFrame, double requiredWidth,
                                              int minimumHeight)
{
    const QRectF area = visibleFrame.adjusted(screenInset, screenInset, -screenInset, -screenInset);
    const double w = std::max(canvas.width(), 1.0);
    const double h = std::max(canvas.height(), 1.0);
    // A 2680 × 1000 canvas on a 1440 × 900 frame has an area of 1360 × 820, so z is min(1, 1340 /
    // 2680, 700 / 1000) = 0.5 and the content 1360 × 620, if the toolbar needs no more.
    const double z = std::min({1.0, (area.width() - widthAllowance) / w, (area.height() - heightAllowance) / h});
    const double width = std::max(w * z + widthAllowance, std::min(visibleFrame.width(), std::ceil(requiredWidth)));
    const double height = std::max(h * z + heightAllowance, double(minimumHeight));
    // Without the small subtraction, a sum one rounding error above 1360 would become 1361.
    return {clamped(z), QSize(int(std::ceil(width - 1e-9)), int(std::ceil(height - 1e-9)))};
}

std::optional<QRect> WindowFitting::grown(QRect frame, const Rect& before, const Rect& after, double pointsPerPixel,
                                          QSizeF clip, QRect visibleFrame)
{
    if (before == after)
        return std::nullopt;
    const Rect from = before.standardized();
    const Rect to = after.standardized();
    const double dw = std::max(pointsPerPixel * to.width + widthAllowance - clip.width(), 0.0);
    const double dh = std::max(pointsPerPixel * to.height + widthAllowance - clip.height(), 0.0);
    if (dw == 0 && dh == 0)
        return std::nullopt;
    const double left = std::max(from.minX() - to.minX(), 0.0);
    const double right = std::max(to.maxX() - from.maxX(), 0.0);
    const double top = std::max(from.minY() - to.minY(), 0.0);
    const double bottom = std::max(to.maxY() - from.maxY(), 0.0);
    // Growth of 30 on the left and 10 on the right gives 0.75, so three quarters of dw go left;
    // with no growth on this axis the split is even.
    const double towardsLeft = left + right > 0 ? left / (left + right) : 0.5;
    const double towardsTop = top + bottom > 0 ? top / (top + bottom) : 0.5;
    // Growth at the picture's top moves the window's top edge up; Qt's y runs downward.
    const QRectF grownFrame(frame.x() - dw * towardsLeft, frame.y() - dh * towardsTop, frame.width() + dw,
                            frame.height() + dh);
    return fitted(grownFrame.toAlignedRect(), visibleFrame);
}

QRect WindowFitting::fitted(QRect frame, QRect visibleFrame)
{
    const int width = std::min(frame.width(), visibleFrame.width());
    const int height = std::min(frame.height(), visibleFrame.height());
    // The width is already cut, so the right-hand limit is not left of the screen's edge: x 1300
    // with width 400 on 0 to 1440 becomes 1040.
    const int x = std::min(std::max(frame.x(), visibleFrame.x()), visibleFrame.x() + visibleFrame.width() - width);
    const int y = std::min(std::max(frame.y(), visibleFrame.y()), visibleFrame.y() + visibleFrame.height() - height);
    return QRect(x, y, width, height);
}

} // namespace tarnwick
