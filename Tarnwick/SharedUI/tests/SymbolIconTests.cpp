/*
 * Checks the symbol glyphs, the theme icons that take their place and the QIcon made from a
 * symbol. The tests render a symbol and look at its pixels: how many are covered, which colour
 * they have and whether two images are equal. Helpers do the counting and the colour comparison,
 * and a guard object switches the icon theme, which is global to the process, for one scope. The
 * tests on theme icons need Adwaita installed on the system.
 */
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QDir>
#include <QDirIterator>
#include <QIcon>
#include <QSet>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

constexpr char adwaita[] = "/usr/share/icons/Adwaita";

// Counts pixels that are at least half opaque, so faint antialiased edges are left out: alpha 128
// counts, 127 does not.
int coveredPixels(const QImage& image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
    }
    return covered;
}

// Whether every well-covered pixel has the colour (within rounding).
bool coveredPixelsAre(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The pixel is taken as premultiplied, so its alpha is divided out before comparing:
            // white at alpha 204 is stored as 204 in each channel and comes back as 255.
            const QColor pixel = QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
            // Fainter pixels are skipped because the division magnifies their rounding errors. An
            // image without any pixel above 200 therefore passes, which is why the callers test
            // coverage as well.
            if (pixel.alpha() > 200
                && (qAbs(pixel.red() - color.red()) > 2 || qAbs(pixel.green() - color.green()) > 2
                    || qAbs(pixel.blue() - color.blue()) > 2))
                return false;
        }
    }
    return true;
}

// Switches the icon theme for one test.
class IconTheme {
public:
    // The old name is saved in the initialiser, before the body replaces it. The destructor puts
    // it back even when a failed ASSERT leaves the test early.
    explicit IconTheme(const QString& name) : m_previous(QIcon::themeName()) { QIcon::setThemeName(name); }
    ~IconTheme() { QIcon::setThemeName(m_previous); }
    IconTheme(const IconTheme&) = delete;
    IconTheme& operator=(const IconTheme&) = delete;

private:
    QString m_previous;
};

} // namespace

TEST(SymbolIconTest, EveryGlyphIsDrawnAndDiffersFromTheOthers)
{
    const QStringList symbols = SymbolIcon::symbols();
    EXPECT_GE(symbols.size(), 80);
    QSet<QByteArray> seen;
    for (const QString& symbol : symbols) {
        const QImage glyph = SymbolIcon::drawn(symbol, 24, Qt::black, 1);
        ASSERT_FALSE(glyph.isNull()) << symbol.toStdString();
        EXPECT_GT(coveredPixels(glyph), 10) << symbol.toStdString() << " draws next to nothing";
        // This constructor copies the pixels, so the set does not point into the glyph, which is
        // gone after this round.
        const QByteArray bytes(reinterpret_cast<const char*>(glyph.constBits()), glyph.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << symbol.toStdString() << " looks like another symbol";
        seen.insert(bytes);
    }
}

TEST(SymbolIconTest, UnknownSymbolsGiveNoImage)
{
    EXPECT_FALSE(SymbolIcon::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcon::image(QStringLiteral("no.such.symbol"), 16, Qt::white, 1).isNull());
    EXPECT_TRUE(SymbolIcon::drawn(QStringLiteral("no.such.symbol"), 16, Qt::white, 1).isNull());
    EXPECT_TRUE(SymbolIcon::icon(QStringLiteral("no.such.symbol"), Qt::white).isNull());
    EXPECT_TRUE(SymbolIcon::themeName(QStringLiteral("no.such.symbol")).isEmpty());
    // The symbol is a known one here, so it is the size of 0 that gives no image.
    EXPECT_TRUE(SymbolIcon::image(QStringLiteral("xmark"), 0, Qt::white, 1).isNull());
}

TEST(SymbolIconTest, ShapesTakeTheColourAskedForAndFilledOnesKeepTheirSignAsAHole)
{
    const QColor orange(255, 149, 0);
    const QImage check = SymbolIcon::drawn(QStringLiteral("checkmark.circle.fill"), 48, orange, 1);
    // The glyph's grid has 24 units, so each is two pixels at this size: the corner at (10.5, 16)
    // lands on pixel (21, 32).
    ASSERT_EQ(check.size(), QSize(48, 48));
    EXPECT_TRUE(coveredPixelsAre(check, orange));
    EXPECT_GT(qAlpha(check.pixel(24, 6)), 250) << "the disc";
    // The tick's corner, at (10.5, 16) of 24.
    EXPECT_LT(qAlpha(check.pixel(21, 32)), 10) << "the tick is cut out of the disc";
    EXPECT_EQ(qAlpha(check.pixel(1, 1)), 0) << "outside the disc";
}

TEST(SymbolIconTest, HeavierWeightsDrawThickerLines)
{
    const int regular = coveredPixels(SymbolIcon::drawn(QStringLiteral("xmark"), 48, Qt::white, 1));
    const int bold = coveredPixels(SymbolIcon::drawn(QStringLiteral("xmark"), 48, Qt::white, 1, SymbolIcon::Weight::bold));
    // Bold has to cover over a quarter more: with 200 pixels for regular, 250 would still fail and
    // 251 pass.
    EXPECT_GT(bold, regular * 5 / 4);
}

TEST(SymbolIconTest, ImagesFollowThePixelRatio)
{
    const QImage image = SymbolIcon::drawn(QStringLiteral("pin"), 14, Qt::white, 2);
    EXPECT_EQ(image.size(), QSize(28, 28));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(14, 14));
}

TEST(SymbolIconTest, ThemeNamesAreIconsOfTheFreedesktopTheme)
{
    ASSERT_TRUE(QDir(QString::fromLatin1(adwaita)).exists())
        << adwaita << " is missing: install adwaita-icon-theme (scripts/install-deps)";
    QSet<QString> icons;
    for (QDirIterator it(QString::fromLatin1(adwaita), {QStringLiteral("*.svg"), QStringLiteral("*.png")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        // Only the last suffix is dropped, and a name found in several size directories is kept
        // once.
        icons.insert(it.fileInfo().completeBaseName());
    }
    int named = 0;
    for (const QString& symbol : SymbolIcon::symbols()) {
        const QString name = SymbolIcon::themeName(symbol);
        // An empty name means that the symbol has no counterpart in the theme, which is allowed.
        if (name.isEmpty())
            continue;
        ++named;
        EXPECT_TRUE(icons.contains(name)) << symbol.toStdString() << " -> " << name.toStdString();
    }
    // Without this minimum the test would also pass if every symbol were skipped above.
    EXPECT_GE(named, 40);
}

TEST(SymbolIconTest, TheThemesIconComesFirstOurGlyphOtherwise)
{
    const QString trash = QStringLiteral("trash");
    const QImage glyph = SymbolIcon::drawn(trash, 32, Qt::white, 1);
    {
        IconTheme theme(QStringLiteral("Adwaita"));
        ASSERT_TRUE(QIcon::hasThemeIcon(SymbolIcon::themeName(trash)));
        const QImage themed = SymbolIcon::image(trash, 32, Qt::white, 1);
        ASSERT_FALSE(themed.isNull());
        EXPECT_NE(themed, glyph);
        EXPECT_GT(coveredPixels(themed), 10);
        // Tinted like a template: the theme's grey becomes the colour asked for.
        EXPECT_TRUE(coveredPixelsAre(themed, Qt::white));
    }
    {
        IconTheme theme(QStringLiteral("no-such-theme"));
        // Qt looks in the fallback theme for icons the current one lacks, so that has to lead
        // nowhere too.
        QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
        EXPECT_EQ(SymbolIcon::image(trash, 32, Qt::white, 1), glyph);
        // A symbol without a theme name is always ours.
        EXPECT_EQ(SymbolIcon::image(QStringLiteral("crop"), 32, Qt::white, 1),
                  SymbolIcon::drawn(QStringLiteral("crop"), 32, Qt::white, 1));
        // The guard restores the theme name only, so the fallback is set by hand. The checks above
        // are EXPECTs, which do not return, so this line is reached when they fail.
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    }
}

TEST(SymbolIconTest, IconsPaintAtEverySizeAndDimWhenDisabled)
{
    const QIcon icon = SymbolIcon::icon(QStringLiteral("doc.on.doc"), Qt::black);
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 22, 32}) {
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        EXPECT_EQ(pixmap.size(), QSize(side, side));
        EXPECT_GT(coveredPixels(pixmap.toImage()), 10) << side;
    }
    const QImage normal = icon.pixmap(QSize(32, 32)).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    // Comparing the highest alpha of each image tells how strong the icon is without depending on
    // where its lines fall.
    int strongest = 0;
    int strongestDisabled = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            strongest = std::max(strongest, qAlpha(normal.pixel(x, y)));
            strongestDisabled = std::max(strongestDisabled, qAlpha(disabled.pixel(x, y)));
        }
    }
    EXPECT_EQ(strongest, 255);
    EXPECT_LT(strongestDisabled, 128);
}
