#pragma once

#include "Tarnwick/Core/Rect.h"

#include <QImage>
#include <QList>
#include <QSize>

// How an image is prepared for the text engine: one grey channel, dark text on a light
// ground everywhere, and horizontal bands that separate engines read side by side.
namespace tarnwick::TextPage {

// A band of rows. The band answers for the lines whose middle lies in [top, bottom); the
// engine reads [readTop, readBottom). Where a border crosses text, the reading reaches
// `overlap` rows past it, so that a line cut by the border is still read whole by the band
// that answers for it; a border between lines is read up to and no further.
struct Band {
    int top = 0;
    int bottom = 0;
    int readTop = 0;
    int readBottom = 0;

    bool answersFor(int lineTop, int lineBottom) const
    {
        const int twiceMiddle = lineTop + lineBottom;
        return twiceMiddle >= 2 * top && twiceMiddle < 2 * bottom;
    }

    friend bool operator==(const Band&, const Band&) = default;
};

inline constexpr int overlap = 64;
// No band is cut thinner than this, whatever the number of engines ...
inline constexpr int minBandHeight = 200;
// ... and tall images are cut into bands of about this height (the engine keeps its
// coordinates in 16 bits and reads a very tall band no faster than several short ones).
inline constexpr int maxBandHeight = 2048;
// Radius of the neighbourhood that decides whether a pixel lies on a dark ground, at a device
// pixel ratio of 1: a little less than a line of interface text is high.
inline constexpr int groundRadius = 12;

// The image as 8-bit grey; transparent parts count as white.
QImage gray(const QImage& image);

// Splits the rows of a grey image into `engines` bands or more (fewer for short images).
// With as many bands as engines the borders divide the text (strong horizontal contrast)
// evenly; tall images get bands of about equal height. Each border is moved to the
// quietest row near its target so that it rarely cuts through a line of text. (More bands
// than engines, for a queue to balance, measured slower: each band costs the engine more
// than its share of the lines, and small bands are read less well.)
QList<Band> bands(const QImage& gray, int engines);

// Rows [top, bottom) of a grey image with every pixel whose neighbourhood (within `radius`)
// is mostly dark inverted: light text on dark panels becomes dark text on light, as the engine
// reads best. Large flat areas (grounds) are turned as a whole.
QImage darkTextOnLight(const QImage& gray, int top, int bottom, int radius = groundRadius);

// A box in pixels (edges between pixels, origin at the top-left corner, y down) as a box in
// normalised image coordinates with the origin at the lower-left corner and y up.
Rect normalizedBox(int left, int top, int right, int bottom, QSize imageSize);

} // namespace tarnwick::TextPage
