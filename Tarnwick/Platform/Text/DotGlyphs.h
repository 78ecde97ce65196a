#pragma once

#include "Tarnwick/Platform/Text/EngineLines.h"

#include <QImage>

#include <vector>

// Reads the dots of monospaced print by their shape. Small bitmap fonts draw a period as a
// little cross that reaches a pixel below the baseline, and enlarged for the engine it takes
// it for a comma ("libc,so,6", "a,out"), and a colon, two such dots, for a 3 ("08312"). In a
// terminal's cell these glyphs are plain to see: a period is one small dot, mirror-alike left
// and right, low in the line; a comma's tail leans to one side; a colon is two dots one above
// the other.
namespace tarnwick::DotGlyphs {

enum class Shape { other, period, colon };

// The shape of the ink in the cell, its rows those of its line's print (the tails of commas
// and dots a pixel or two below them count, the glyphs of the line below do not).
Shape shapeIn(const QImage& ink, const QRect& cell);

// Every character of the lines (boxes in ink pixels, on the grid of their cells) read as
// another sign over a period's glyph becomes a period ("a,out"), and read as a digit or
// another sign over a colon's glyph a colon ("08312"); a period's glyph in the one cell
// between two words joins them with a period ("journal txt"). Nothing changes where the
// characters stand on no grid.
void mend(const QImage& ink, std::vector<std::vector<EngineLines::Word>>& lines);

} // namespace tarnwick::DotGlyphs
