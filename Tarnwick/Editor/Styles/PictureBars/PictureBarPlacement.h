#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace tarnwick {

// Where a window puts the picture bar, all in one coordinate system (the window's content):
// `scrollView` is the canvas's scroll view, `selection` the picture selection already turned
// into those coordinates (picture pixels over the picture scale, at the canvas's position),
// `bar` the bar's size. Nothing means the bar is hidden.
struct PictureBarRoom {
    bool pictureMode = false;
    // PictureBar::showsWithoutSelection(): the text controls show, or the eraser is the tool.
    bool showsWithoutSelection = false;
    std::optional<QRectF> selection;
    QRect scrollView;
    QSize bar;
};

// Outside picture mode: hidden. With nothing selected: centred on the scroll view, 8 below
// its top, when there is something to show. With a selection: centred on it, its bottom 8
// above the selection, or its top 8 below the selection when it would come within 8 of the
// scroll view's top. The centre and the top are whole points; the bar always stays at
// least 8 inside the scroll view.
std::optional<QRect> positionPictureBar(const PictureBarRoom& room);

} // namespace tarnwick
