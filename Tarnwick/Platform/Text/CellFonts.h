#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The glyphs of the monospaced fonts installed on this machine, drawn into the cells a terminal
// draws them in. A terminal draws every character of a font with the same pixels wherever it
// stands, so a page of its text can be read cell by cell against these glyphs: exactly for a
// bitmap font (X's PCF fonts, which the X server draws bit for bit), by the nearest glyph for a
// smoothed one (drawn by the same FreeType, with the light hinting fontconfig asks for).
namespace tarnwick::CellFonts {

// One character as a font draws it in its cell: coverage from 0 (ground) to 255 (ink), row by row.
struct Glyph {
    QString text;
    std::vector<uint8_t> coverage;
    int ink = 0;  // the sum of the coverage, in whole pixels
    std::vector<int> blocks;  // the coverage summed over squares of two by two pixels (blocksOf)
};

// A cell's coverage (0 to 255 a pixel, row by row) summed over squares of two by two pixels: a
// quick first likeness of glyphs, four times smaller.
template <typename Coverage>
std::vector<int> blocksOf(const Coverage& coverage, QSize cell)
{
    const int columns = (cell.width() + 1) / 2;
    std::vector<int> blocks(size_t(columns * ((cell.height() + 1) / 2)), 0);
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x)
            blocks[size_t((y / 2) * columns + x / 2)] += coverage[size_t(y * cell.width() + x)];
    }
    return blocks;
}

// A font drawn at one size, its regular and bold faces, each glyph in a cell of `cell`.
struct Face {
    QString name;  // "6x13", "DejaVu Sans Mono 13.33 px"
    QSize cell;
    bool bitmap = false;
    std::vector<Glyph> glyphs;
    // A bitmap face's glyphs by their pixels (one byte a pixel, 0 or 1): those drawn alike
    // (Latin a and Cyrillic а, a letter and its bold) share one entry, in the characters' order.
    std::unordered_map<std::string, std::vector<int>> byPixels;
};

// The pixels of a bitmap glyph as a key of Face::byPixels.
std::string pixelKey(const Glyph& glyph);

// The characters looked for: printable ASCII, Latin-1, Cyrillic, and the signs and box
// drawing that command-line programs print.
const std::vector<char32_t>& characters();

// The installed fonts, as the reader asks for them; thread-safe. The folders hold the fonts to
// use (empty: X's misc fonts and fontconfig's monospaced scalable fonts).
class Library {
public:
    struct Folders {
        QStringList bitmap;    // folders of PCF fonts (the "fixed" family: 6x13.pcf.gz, 6x13B.pcf.gz ...)
        QStringList scalable;  // font files (TrueType, OpenType) of monospaced faces
    };
    Library();
    explicit Library(Folders folders);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The cell sizes of the bitmap fonts.
    std::vector<QSize> bitmapCells();
    // Every bitmap font with cells of that size, its bold faces and overstruck bold with it.
    std::vector<std::shared_ptr<const Face>> bitmapFaces(QSize cell);
    // A scalable family at a size, in eighths of a pixel.
    struct Size {
        QString family;
        int eighths = 0;
    };
    // The sizes of the scalable families whose cell is that size, smallest first.
    std::vector<Size> scalableSizes(QSize cell);
    // The family drawn at the size (regular and bold), or none.
    std::shared_ptr<const Face> scalableFace(const Size& size);
    // The cell sizes of the scalable faces, at every size.
    std::vector<QSize> scalableCells();

private:
    struct Fonts;
    std::mutex m_lock;
    std::unique_ptr<Fonts> m_fonts;
    Folders m_folders;
    void load();
};

} // namespace tarnwick::CellFonts
