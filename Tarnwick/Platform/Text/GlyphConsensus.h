#pragma once

#include "Tarnwick/Platform/Text/EngineLines.h"

#include <QImage>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// Settles the characters of monospaced print by the picture's own glyphs. A terminal draws
// every character in a cell of one size, so a letter looks the same, pixel for pixel, wherever
// it stands; the engine, though, reads each word by itself and takes the same glyph for l in
// one word, 1 or L in the next ("1ib32", "Libexec" beside "lib" and "local"). Where the words'
// characters stand on one grid of cells, the cells that show the same glyph are grouped, and
// when most of a group were read as one character, every cell of the group takes it. Latin
// and Cyrillic letters drawn alike (o and о) are one glyph: their word tells the script.
namespace tarnwick::GlyphConsensus {

// The grid's step and the centre of its cell 0, in pixels; a step of 0 when the characters
// stand on no grid (proportional print, or too few of them).
struct Grid {
    double step = 0;
    double origin = 0;
};
Grid gridOf(const std::vector<std::vector<EngineLines::Word>>& lines);

// The column of the cell a pixel column lies in.
int columnAt(double x, const Grid& grid);

// The first and last column of a word's box: the engine's box may reach a pixel or two into
// the cells beside it.
std::pair<int, int> columnsOf(const QRect& box, const Grid& grid);

// The cell of the column over rows [top, bottom], in pixels.
QRect cellOf(int column, int top, int bottom, const Grid& grid);

// The lines' words (boxes, characters and baselines in pixels of the ink image, dark on
// white) with the characters of every group of alike glyphs settled as above. The words
// that a group changed, or whose every character its group agreed with, are marked sure
// (confidence 100). A word that holds a blank cell is split there; a word that follows the
// one before it in the next cell, with no blank cell between, is joined to it.
// Nothing changes where the characters stand on no grid.
//
// Two groups of unlike glyphs settled as one digit cannot both be it: the engine reads a
// letter among digits as a digit on every row (df's "3.9G" and "98G" as "3.96" and
// "986"). Each such group's glyph is then read alone (`readAlone`, its cell in pixels of the
// ink image); where one of them keeps that digit (reads alone as it, or as nothing that
// may stand there), each other that reads as another letter or digit takes it, a letter only
// in the script of the letters around its likes, or of most of the page's where they have none.
using ReadAlone = std::function<QString(const QRect& cell)>;
void settle(const QImage& ink, std::vector<std::vector<EngineLines::Word>>& lines, const ReadAlone& readAlone = {});

// The word's characters the page settled (each symbol marked so), one for each of its text's,
// a null character where it settled none; empty when the symbols do not make up its text.
QString settledCharacters(const EngineLines::Word& word);

// Another reading of a word, of as many characters, with the characters the page settled
// (`settled`, as above) put back where it reads another glyph: the engine reading a word alone
// takes signs and digits for letters again ("/run" as "frun", "Use%" as "Usez"). A letter it
// reads in the other script stands, as that is what reading it again is for.
QString keepSettled(QString reading, const QString& settled);

} // namespace tarnwick::GlyphConsensus
