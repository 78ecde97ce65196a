/*
 * Works out the bar's frame from the values in PictureBarRoom alone, first choosing a wished
 * centre and top and then pushing the frame inside the scroll view.
 */
#include "Tarnwick/Editor/Styles/PictureBars/PictureBarPlacement.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr int inset = 8;

} // namespace

std::optional<QRect> positionPictureBar(const PictureBarRoom& room)
{
    if (!room.pictureMode)
        return std::nullopt;
    const QRectF view(room.scrollView);
    double centreX = 0;
    double top = 0;
    if (!room.selection) {
        if (!room.showsWithoutSelection)
            return std::nullopt;
        centreX = view.center().x();
        top = view.top() + inset;
    } else {
        const QRectF selection = room.selection->normalized();
        centreX = selection.center().x();
        // With a view top of 0, a bar 32 high and a selection starting at 40, top is 40 - 8 - 32 =
        // 0. That is less than 8, so the bar goes below the selection.
        top = selection.top() - inset - room.bar.height();
        if (top < view.top() + inset)
            top = selection.bottom() + inset;
    }
    const int x = int(std::lround(centreX));
    const int y = int(std::lround(top));
    QRect frame(QPoint(x - room.bar.width() / 2, y), room.bar);
    // Kept inside the scroll view whatever the selection asks; the leading and top edges win
    // when the view is too small for the bar.
    const int right = room.scrollView.left() + room.scrollView.width() - inset - frame.width();
    // Uses top plus height because QRect::bottom() lies one less than the true edge.
    const int bottom = room.scrollView.top() + room.scrollView.height() - inset - frame.height();
    frame.moveLeft(std::max(std::min(frame.left(), right), room.scrollView.left() + inset));
    frame.moveTop(std::max(std::min(frame.top(), bottom), room.scrollView.top() + inset));
    return frame;
}

} // namespace tarnwick
