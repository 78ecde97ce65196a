#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <limits>

// How an image is prepared for the text engine: one grey channel; then every part judged
// against its own local ground, so that text of any colour on any ground becomes dark ink on
// white; horizontal bands that separate engines read side by side, cut in the blank gaps
// between lines; and small text scaled up to the size the engine reads best.
namespace tarnwick::TextPage {

// A band of rows. The band answers for the lines whose middle lies in [top, bottom); the
// engine reads [readTop, readBottom). Borders lie in the middle of blank gaps between lines,
// so that each band holds half of the gap on either side. Where no gap was to be found and a
// border crosses text, the reading reaches `overlap` rows past it, so that a line cut by the
// border is still read whole by the band that answers for it.
struct Band {
    int top = 0;
    int bottom = 0;
    int readTop = 0;
    int readBottom = 0;
    // The columns [left, right) (cut at the image's width): a band split at a gutter holds
    // part of the width, and answers for the lines in it.
    int left = 0;
    int right = std::numeric_limits<int>::max();

    bool answersFor(int lineTop, int lineBottom) const
    {
        const int twiceMiddle = lineTop + lineBottom;
        return twiceMiddle >= 2 * top && twiceMiddle < 2 * bottom;
    }

    friend bool operator==(const Band&, const Band&) = default;
};

inline constexpr int overlap = 64;
// No band is cut thinner than this, whatever the number of engines, ...
inline constexpr int minBandHeight = 200;
// ... except where its text is small: bands of sixteen times the text's height (eight lines
// or more), down to this many rows, so that many engines share a screen of small text.
inline constexpr int thinnestBand = 128;
inline constexpr int bandHeightPerTextHeight = 16;
// ... and tall images are cut into bands of about this height (the engine keeps its
// coordinates in 16 bits and reads a very tall band no faster than several short ones).
inline constexpr int maxBandHeight = 2048;
// Radius of the neighbourhood within which a pixel is judged against its ground, at a device
// pixel ratio of 1: a little less than a line of interface text is high.
inline constexpr int groundRadius = 12;
// A pixel of the ink image at or above this level is blank (ground); below it, ink.
inline constexpr int blankLevel = 224;
// White added on every side of a band before the engine reads it, in pixels of the band
// image: the engine misreads glyphs that touch the edge of its picture.
inline constexpr int bandMargin = 12;

// The image as 8-bit grey; transparent parts count as white.
QImage gray(const QImage& image);

// Rows [top, bottom) of a grey image as dark ink on white. Large flat areas that make up most
// of their surroundings are ground, whatever their level (white paper, a dark panel, a blue
// selection, a grey badge) and become white; every other pixel is judged by how far it lies
// from the nearest ground, stretched by the strongest such distance nearby, so that light text
// on dark grounds turns dark and faint text gains contrast. `radius` sets the neighbourhood.
QImage darkTextOnLight(const QImage& gray, int top, int bottom, int radius = groundRadius);

// Splits the rows of an ink image (darkTextOnLight) into `engines` bands or more (fewer for
// short images). With as many bands as engines the borders divide the ink evenly; tall images
// get bands of about equal height. Each border goes to the middle of the blank gap nearest
// its target. (More bands than engines, for a queue to balance, measured slower: each band
// costs the engine more than its share of the lines, and small bands are read less well.)
QList<Band> bands(const QImage& ink, int engines);

// The bands split at vertical gutters (blank strips at least `gutter` columns wide with ink on
// both sides, through all of a band's rows) until there are `pieces` of them or no band can be
// split: the band with the most ink first, where it divides that ink most evenly. Where cores
// outnumber the bands, the pieces of a band are read side by side.
QList<Band> splitAtGutters(const QImage& ink, QList<Band> bands, int pieces, int gutter);

// The typical height of the text lines in rows [top, bottom) and columns [left, right) of an
// ink image, in pixels, measured as the runs of inked rows in narrow vertical strips; 0 when
// there is no text. (The pieces of a band split at a gutter may hold text of other sizes.)
int textHeight(const QImage& ink, int top, int bottom, int left = 0, int right = std::numeric_limits<int>::max());

// Whether the text of a band stands in lines of one height, as a terminal's does: at least
// three runs of inked rows (those cut by the band's edges aside; columns inked through all
// its rows, a window's frame, are no text), none taller than the usual step from one run's
// top to the next (a terminal's cursor fills its cell) nor shorter than two thirds of their
// median height. The engine's own layout analysis
// cuts such a listing into its columns and takes a narrow column (one digit a line) for
// vertical text, or drops it; read as one block, its lines stay whole. Text of other sizes,
// icons and pictures beside it join rows into taller runs.
bool evenLines(const QImage& ink, const Band& band);

// Whether the text of a band is drawn with hard edges, as a terminal's bitmap font is: next to
// no pixel of its ink lies between ink and ground. Smoothed (anti-aliased) glyphs have a rim of
// such pixels around every stroke.
bool crispEdges(const QImage& ink, const Band& band);

// How much a band whose text measures `textHeight` is enlarged before reading: small text,
// interface text of 9 to 14 pixels, is read markedly better at 1.25 to 2 times its size. Small
// text with crisp edges (a terminal's bitmap font) is enlarged at least one and three quarter
// times: its one-pixel strokes, barely enlarged, run into each other (m read as n or nm).
double scaleFor(int textHeight, bool crisp = false);

// A band made ready for the engine: the rows of the ink image, scaled and with white margins.
struct BandImage {
    QImage image;  // Format_Grayscale8
    int top = 0;   // the ink image's row at the top of the band's content
    int left = 0;  // and its column at the left
    double scale = 1;
    int margin = 0;

    // A box of the band image (edges between pixels) in pixels of the ink image.
    QRect toImage(int left, int top, int right, int bottom) const;
};

BandImage bandImage(const QImage& ink, const Band& band, double scale);

// A box in pixels (edges between pixels, origin at the top-left corner, y down) as a box in
// normalised image coordinates with the origin at the lower-left corner and y up.
Rect normalizedBox(int left, int top, int right, int bottom, QSize imageSize);

} // namespace tarnwick::TextPage
