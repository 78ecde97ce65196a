/*
 * Finds fixed-width fonts, works out the character cell of each size, and draws their characters
 * into such cells as coverage values. Library::load() runs once, at the first query, and only
 * lists files and sizes; bitmapFaces() and scalableFace() draw the glyphs when a cell or size is
 * first asked for and keep the result. The queries take m_lock before they call load(), so the
 * FreeType library and the caches serve one thread at a time. The finished faces are handed out as
 * shared pointers to const.
 */
#include "Tarnwick/Platform/Text/CellFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>

namespace tarnwick::CellFonts {

namespace {

// Both ends are included.
void appendRange(std::vector<char32_t>& codes, char32_t first, char32_t last)
{
    for (char32_t c = first; c <= last; ++c)
        codes.push_back(c);
}

// A cell of one colour is blank, whatever its colour: a full block is left out, as a solid
// cursor over a blank reads the same.
std::vector<char32_t> makeCharacters()
{
    std::vector<char32_t> codes;
    // Printable ASCII and Latin-1, without the space, the no-break space (0xA0) and the soft
    // hyphen (0xAD).
    appendRange(codes, 0x21, 0x7E);
    appendRange(codes, 0xA1, 0xAC);
    appendRange(codes, 0xAE, 0xFF);
    appendRange(codes, 0x401, 0x40F);
    appendRange(codes, 0x410, 0x44F);
    appendRange(codes, 0x451, 0x45F);
    for (char32_t c : {0x2010, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2190, 0x2191, 0x2192,
                       0x2193, 0x25B2, 0x25B6, 0x25BC, 0x25C0, 0x25CF, 0x2713, 0x2717})
        codes.push_back(c);
    appendRange(codes, 0x2500, 0x257F);
    // The gap between this range and the next is 0x2588, the full block.
    appendRange(codes, 0x2580, 0x2587);
    appendRange(codes, 0x2589, 0x259F);
    return codes;
}

// Owns the FreeType library. The pointer stays null when initialisation fails; FaceHandle then
// opens nothing and no glyphs are drawn. Not copyable, since two owners would release the same
// library.
struct FreeType {
    FT_Library library = nullptr;
    FreeType() { FT_Init_FreeType(&library); }
    ~FreeType()
    {
        if (library)
            FT_Done_FreeType(library);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
};

// Owns one open face, null when the file cannot be opened, which callers have to test. It must not
// outlive its library: FT_Done_FreeType also frees the faces still open, and closing one
// afterwards would touch freed memory.
struct FaceHandle {
    FT_Face face = nullptr;
    FaceHandle(FT_Library library, const QString& file, int index = 0)
    {
        if (library && FT_New_Face(library, QFile::encodeName(file).constData(), index, &face) != 0)
            face = nullptr;
    }
    ~FaceHandle()
    {
        if (face)
            FT_Done_Face(face);
    }
    FaceHandle(const FaceHandle&) = delete;
    FaceHandle& operator=(const FaceHandle&) = delete;
};

// The glyph the slot holds, drawn into a cell with its baseline `ascent` rows from the top;
// what falls outside the cell is cut off, as the terminal cuts it.
Glyph drawnGlyph(const FT_GlyphSlot slot, QSize cell, int ascent, const QString& text)
{
    Glyph glyph{text, std::vector<uint8_t>(size_t(cell.width() * cell.height()), 0), 0, {}};
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    const int left = slot->bitmap_left;
    // bitmap_top counts rows from the baseline up to the bitmap's first row: with an ascent of 11
    // and a bitmap_top of 9, drawing starts at row 2 of the cell. A negative result means that the
    // glyph rises above the cell.
    const int top = ascent - slot->bitmap_top;
    int ink = 0;
    for (int row = 0; row < int(bitmap.rows); ++row) {
        const int y = top + row;
        if (y < 0 || y >= cell.height())
            continue;
        // Rows are `pitch` bytes apart, which can be more than the width needs.
        const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
        for (int column = 0; column < int(bitmap.width); ++column) {
            const int x = left + column;
            if (x < 0 || x >= cell.width())
                continue;
            // Mono bitmaps hold eight pixels a byte, the leftmost in the highest bit: column 10 is
            // byte 1 shifted right by 5. A set bit becomes 255, so both kinds end up on the same
            // scale; grey bitmaps already hold a byte a pixel.
            const int value = mono ? ((line[column >> 3] >> (7 - (column & 7))) & 1) * 255 : line[column];
            uint8_t& pixel = glyph.coverage[size_t(y * cell.width() + x)];
            pixel = uint8_t(std::max<int>(pixel, value));
        }
    }
    for (const uint8_t value : glyph.coverage)
        ink += value;
    // Ink counts in fully covered pixels, rounded down: values of 255, 255 and 128 add up to 638
    // and give 2.
    glyph.ink = ink / 255;
    glyph.blocks = blocksOf(glyph.coverage, cell);
    return glyph;
}

bool hasInk(const Glyph& glyph)
{
    // Looks at the pixels and not at `ink`, which is 0 for a faint glyph, such as a single pixel
    // of 200.
    return std::any_of(glyph.coverage.begin(), glyph.coverage.end(), [](uint8_t v) { return v > 0; });
}

// The glyph drawn again one pixel to the right, as a terminal makes bold of a font without a
// bold face.
Glyph overstruck(const Glyph& glyph, QSize cell)
{
    Glyph bold = glyph;
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 1; x < cell.width(); ++x) {
            uint8_t& pixel = bold.coverage[size_t(y * cell.width() + x)];
            // Reads from the untouched original; reading from `bold` would carry each pixel on to
            // the end of its row. The last column has no neighbour to spread to, so nothing leaves
            // the cell.
            pixel = std::max(pixel, glyph.coverage[size_t(y * cell.width() + x - 1)]);
        }
    }
    // The copied ink and blocks belong to the thin glyph and have to be worked out again from the
    // new coverage.
    int ink = 0;
    for (const uint8_t value : bold.coverage)
        ink += value;
    bold.ink = ink / 255;
    bold.blocks = blocksOf(bold.coverage, cell);
    return bold;
}

// The caller must have set the font's size and face.cell beforehand. Glyphs are appended, so
// several fonts can fill one face.
void addGlyphs(Face& face, FT_Face font, int ascent, FT_Int32 flags)
{
    for (const char32_t code : characters()) {
        // Index 0 is the font's glyph for missing characters; without this check its box would be
        // stored as if it were the character.
        if (FT_Get_Char_Index(font, code) == 0 || FT_Load_Char(font, code, flags) != 0)
            continue;
        Glyph glyph = drawnGlyph(font->glyph, face.cell, ascent, QString::fromUcs4(&code, 1));
        if (hasInk(glyph))
            face.glyphs.push_back(std::move(glyph));
    }
}

struct BitmapFile {
    QString file;
    QString name;  // "6x13"
    QSize cell;
    bool bold = false;
};

struct ScalableFile {
    QString file;
    int index = 0;
    QString family;
    bool bold = false;
};

// A family's size whose cell is known: the pixel size in 1/8 pixels and its ascent.
struct ScalableSize {
    QString family;
    int eighths = 0;
    int ascent = 0;
    QSize cell;
};

// From 7 to 40 pixels in steps of 1/8, that is 56 to 320: 265 sizes tried for each regular font
// file.
constexpr int smallestEighths = 8 * 7;
constexpr int largestEighths = 8 * 40;

} // namespace

// One byte a pixel, 1 from a coverage of 128 upwards and 0 below, so glyphs of one cell size that
// look alike in black and white get the same key.
std::string pixelKey(const Glyph& glyph)
{
    std::string key(glyph.coverage.size(), '\0');
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = char(glyph.coverage[i] >= 128);
    return key;
}

const std::vector<char32_t>& characters()
{
    static const std::vector<char32_t> codes = makeCharacters();
    return codes;
}

struct Library::Fonts {
    FreeType freeType;
    std::vector<BitmapFile> bitmaps;
    std::vector<ScalableFile> scalables;
    std::vector<ScalableSize> sizes;
    // Keyed by cell width and height. An empty list is kept too, so a cell without fonts is not
    // searched again.
    std::map<std::pair<int, int>, std::vector<std::shared_ptr<const Face>>> bitmapFaces;
    // Keyed by family and size in 1/8 pixels; null is kept for a known size whose files gave no
    // glyphs.
    std::map<std::pair<QString, int>, std::shared_ptr<const Face>> scalableFaces;
};

Library::Library() : Library(Folders()) { }

Library::Library(Folders folders) : m_folders(std::move(folders)) { }

// Stands here because the unique_ptr can delete Fonts only where that type is complete.
Library::~Library() = default;

namespace {

QStringList defaultBitmapFolders()
{
    return {QStringLiteral("/usr/share/fonts/X11/misc"), QStringLiteral("/usr/local/share/fonts/X11/misc")};
}

QStringList monospacedScalableFiles()
{
    QStringList files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return files;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Only the file name is asked for, so fontconfig lists a file with several matching faces
    // once.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            // The string belongs to the font set, so it is copied before the set is destroyed
            // below.
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files.append(QString::fromUtf8(reinterpret_cast<const char*>(file)));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // Gives the fonts a fixed order, which the order of the sizes and cells then follows.
    files.sort();
    return files;
}

} // namespace

// Callers hold m_lock. Later calls return at once, so a font installed after the first query is
// not seen by this Library.
void Library::load()
{
    if (m_fonts)
        return;
    m_fonts = std::make_unique<Fonts>();
    FT_Library library = m_fonts->freeType.library;
    // The terminal's "fixed" family, one file a size: 6x13.pcf.gz, its bold 6x13B.pcf.gz.
    static const QRegularExpression fixedName(QStringLiteral("^(\\d+)x(\\d+)(B?)\\.pcf(\\.gz)?$"));
    // The system's fonts are used only when neither list is given. With one of them given, the
    // other kind stays as passed, even if that means no fonts of that kind.
    const QStringList bitmapFolders = m_folders.bitmap.isEmpty() && m_folders.scalable.isEmpty()
                                          ? defaultBitmapFolders()
                                          : m_folders.bitmap;
    for (const QString& folder : bitmapFolders) {
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QRegularExpressionMatch match = fixedName.match(name);
            if (!match.hasMatch())
                continue;
            const QSize cell(match.captured(1).toInt(), match.captured(2).toInt());
            // "6x13B.pcf.gz" gives the cell 6 by 13, the name "6x13" and bold. The name leaves out
            // the B, so bitmapFaces() joins the bold file to its regular one.
            m_fonts->bitmaps.push_back(
                {QDir(folder).filePath(name), match.captured(1) + u'x' + match.captured(2), cell, !match.captured(3).isEmpty()});
        }
    }
    // Each entry of m_folders.scalable is opened as a font file itself, not searched as a folder.
    const QStringList scalableFiles = m_folders.bitmap.isEmpty() && m_folders.scalable.isEmpty()
                                          ? monospacedScalableFiles()
                                          : m_folders.scalable;
    for (const QString& file : scalableFiles) {
        const FaceHandle handle(library, file);
        FT_Face face = handle.face;
        if (!face || !FT_IS_SCALABLE(face) || !FT_IS_FIXED_WIDTH(face) || (face->style_flags & FT_STYLE_FLAG_ITALIC))
            continue;
        m_fonts->scalables.push_back({file, 0, QString::fromUtf8(face->family_name),
                                      (face->style_flags & FT_STYLE_FLAG_BOLD) != 0});
        // A bold file is listed for its glyphs but adds no sizes: the regular face decides the
        // cell. A family with only bold files therefore offers no size.
        if (face->style_flags & FT_STYLE_FLAG_BOLD)
            continue;
        // A terminal's cell: the advance, and the ascent and descent rounded out, as the hinted
        // sizes give them.
        for (int eighths = smallestEighths; eighths <= largestEighths; ++eighths) {
            // The height is in 1/64 points, and at 72 dpi a point is a pixel: 100 eighths are 12.5
            // pixels, passed as 800. The width of 0 means the same as the height.
            if (FT_Set_Char_Size(face, 0, eighths * 8, 72, 72) != 0)
                continue;
            const FT_Size_Metrics& metrics = face->size->metrics;
            const int ascent = int(metrics.ascender >> 6);
            const int descent = int(-metrics.descender >> 6);
            // The metrics are in 1/64 pixels. Adding 32 rounds the advance to the nearest pixel:
            // 480, or 7.5 pixels, becomes 512 and gives 8.
            const int advance = int((metrics.max_advance + 32) >> 6);
            m_fonts->sizes.push_back({QString::fromUtf8(face->family_name), eighths, ascent, QSize(advance, ascent + descent)});
        }
    }
}

namespace {

// The cells of the fonts, each size once, in the fonts' order.
template <typename Fonts>
std::vector<QSize> distinctCells(const Fonts& fonts)
{
    std::vector<QSize> cells;
    for (const auto& font : fonts) {
        if (std::find(cells.begin(), cells.end(), font.cell) == cells.end())
            cells.push_back(font.cell);
    }
    return cells;
}

} // namespace

std::vector<QSize> Library::bitmapCells()
{
    const std::lock_guard lock(m_lock);
    load();
    return distinctCells(m_fonts->bitmaps);
}

std::vector<std::shared_ptr<const Face>> Library::bitmapFaces(QSize cell)
{
    const std::lock_guard lock(m_lock);
    load();
    const std::pair key(cell.width(), cell.height());
    if (const auto found = m_fonts->bitmapFaces.find(key); found != m_fonts->bitmapFaces.end())
        return found->second;
    // One face a size: its regular glyphs, its bold face's, and the regular ones overstruck.
    std::map<QString, Face> faces;
    for (const BitmapFile& file : m_fonts->bitmaps) {
        if (file.cell != cell)
            continue;
        const FaceHandle handle(m_fonts->freeType.library, file.file);
        FT_Face font = handle.face;
        // A bitmap font has no outline to scale, so one of its own sizes has to be selected before
        // a glyph can be loaded; the first is taken.
        if (!font || font->num_fixed_sizes < 1 || FT_Select_Size(font, 0) != 0)
            continue;
        // Files of the same name share one face, so a bold file adds its glyphs to those of the
        // regular one.
        Face& face = faces[file.name];
        face.name = file.name;
        face.cell = cell;
        face.bitmap = true;
        const int ascent = int(font->size->metrics.ascender >> 6);
        const size_t before = face.glyphs.size();
        addGlyphs(face, font, ascent, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        if (!file.bold) {
            // Fixes the end before the loop appends, so only the glyphs this file just added are
            // overstruck and not the overstruck ones again. Indices are used because the growing
            // vector may move its contents.
            const size_t after = face.glyphs.size();
            for (size_t i = before; i < after; ++i)
                face.glyphs.push_back(overstruck(face.glyphs[i], cell));
        }
    }
    std::vector<std::shared_ptr<const Face>> result;
    for (auto& [name, face] : faces) {
        if (face.glyphs.empty())
            continue;
        // Maps each pixel pattern to the indices of all glyphs that have it, since different
        // characters can be drawn alike. Filled once the glyph list is complete.
        for (int i = 0; i < int(face.glyphs.size()); ++i)
            face.byPixels[pixelKey(face.glyphs[size_t(i)])].push_back(i);
        result.push_back(std::make_shared<const Face>(std::move(face)));
    }
    m_fonts->bitmapFaces[key] = result;
    return result;
}

std::vector<QSize> Library::scalableCells()
{
    const std::lock_guard lock(m_lock);
    load();
    return distinctCells(m_fonts->sizes);
}

std::vector<Library::Size> Library::scalableSizes(QSize cell)
{
    const std::lock_guard lock(m_lock);
    load();
    std::vector<Size> sizes;
    for (const ScalableSize& size : m_fonts->sizes) {
        if (size.cell == cell)
            sizes.push_back({size.family, size.eighths});
    }
    return sizes;
}

std::shared_ptr<const Face> Library::scalableFace(const Size& wanted)
{
    const std::lock_guard lock(m_lock);
    load();
    const std::pair key(wanted.family, wanted.eighths);
    if (const auto found = m_fonts->scalableFaces.find(key); found != m_fonts->scalableFaces.end())
        return found->second;
    // The size has to be one that load() found, as its cell and ascent come from there. If several
    // files share a family name, the first entry counts.
    const auto size = std::find_if(m_fonts->sizes.begin(), m_fonts->sizes.end(), [&](const ScalableSize& known) {
        return known.family == wanted.family && known.eighths == wanted.eighths;
    });
    // Not put in the cache, unlike a known size without glyphs.
    if (size == m_fonts->sizes.end())
        return nullptr;
    Face face;
    face.name = QStringLiteral("%1 %2 px").arg(size->family).arg(size->eighths / 8.0);
    face.cell = size->cell;
    // The regular face, then its bold, drawn with the light hinting fontconfig asks for.
    for (const ScalableFile& file : m_fonts->scalables) {
        if (file.family != size->family)
            continue;
        const FaceHandle handle(m_fonts->freeType.library, file.file, file.index);
        if (!handle.face || FT_Set_Char_Size(handle.face, 0, size->eighths * 8, 72, 72) != 0)
            continue;
        // Bold glyphs are drawn with the ascent and cell of the regular size as well, so they
        // share its baseline, and what is wider than the cell is cut off.
        addGlyphs(face, handle.face, size->ascent, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
    }
    std::shared_ptr<const Face> made = face.glyphs.empty() ? nullptr : std::make_shared<const Face>(std::move(face));
    m_fonts->scalableFaces[key] = made;
    return made;
}

} // namespace tarnwick::CellFonts
