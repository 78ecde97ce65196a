#pragma once

#include "Tarnwick/Core/Text/RecognizedLine.h"
#include "Tarnwick/Platform/Text/CellFonts.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>

#include <memory>

// Reads a terminal's text cell by cell against the glyphs of the installed monospaced fonts. A
// terminal draws its text on a grid of cells of one size, each character with the same pixels
// wherever it stands, in a font installed here; so the page's grid is measured, the font whose
// glyphs its cells show is found, and each cell is read by its glyph: the one drawn with the
// same pixels (a bitmap font) or the nearest (a smoothed font). A cell is judged against its own
// ground, so coloured text, a selection and a solid cursor read as plain text; a hollow cursor,
// an underline or a bar cursor is seen past. What no cell explains (other faces, pictures, a
// row the font does not draw whole) is left for the engine.
namespace tarnwick::TerminalCells {

// The cells: their size, and where one of them starts (within the first cell's width and height).
struct Grid {
    QSize cell;
    QPoint origin;

    friend bool operator==(const Grid&, const Grid&) = default;
};

struct Page {
    // The face the cells were read in; none when the image shows no terminal text in an
    // installed font.
    std::shared_ptr<const CellFonts::Face> face;
    Grid grid;
    // The rows read, top to bottom, in normalised image coordinates (as RecognizedLine).
    QList<RecognizedLine> lines;
    // The image with the cells read painted over with the page's ground, when what is left
    // holds text for the engine; null when the cells explain the page.
    QImage rest;
};

// The page's terminal text. Fonts are looked up, and drawn, in `fonts`.
Page read(const QImage& image, CellFonts::Library& fonts);

} // namespace tarnwick::TerminalCells
