#include "Tarnwick/Core/Text/TextAssembly.h"
#include "Tarnwick/Platform/Text/TerminalCells.h"
#include "Tarnwick/Platform/tests/Text/RowScores.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The installed fonts, drawn once for the whole suite.
class TerminalCellsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fonts = std::make_unique<CellFonts::Library>(); }
    static void TearDownTestSuite() { fonts.reset(); }

    static TerminalCells::Page read(const QImage& image) { return TerminalCells::read(image, *fonts); }

    static QString text(const TerminalCells::Page& page)
    {
        QStringList lines;
        for (const RecognizedLine& line : page.lines)
            lines.append(line.text);
        return lines.join(u'\n');
    }

    static inline std::unique_ptr<CellFonts::Library> fonts;
};

QString cellFixtureText(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

struct CellScreen {
    QString name;
    QImage image;
    QString truth;
};

// The screens of a fixture folder whose names hold `part` (xterm windows taken by
// scripts/terminal-screens, with their true text).
std::vector<CellScreen> cellScreens(const QString& folder, const QString& part)
{
    std::vector<CellScreen> found;
    const QDir dir(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + folder);
    for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        if (!file.contains(part))
            continue;
        const QString base = dir.filePath(file.chopped(4));
        found.push_back({file, QImage(base + QStringLiteral(".png")), cellFixtureText(base + QStringLiteral(".txt"))});
    }
    return found;
}

// Every row of the truth read letter for letter, in order, and nothing besides.
void expectEveryCellRowExact(const CellScreen& screen, const QString& read)
{
    SCOPED_TRACE(screen.name.toStdString());
    const RowScores rows = rowScores(screen.truth, read);
    EXPECT_EQ(rows.exact, rows.rows) << "apart:\n" << rows.apart.join(u'\n').toStdString() << "\nread:\n" << read.toStdString();
    EXPECT_TRUE(rows.inOrder) << read.toStdString();
    EXPECT_EQ(nonEmptyLines(read).size(), rows.rows) << read.toStdString();
}

// Whether the smoothed face a screen was taken in is installed here (its name says which).
bool faceInstalled(const QString& screen)
{
    const std::pair<const char*, const char*> faces[] = {
        {"-dejavu", "DejaVu Sans Mono"}, {"-liberation", "Liberation Mono"}, {"-noto", "Noto Sans Mono"}};
    for (const auto& [part, family] : faces) {
        if (screen.contains(QLatin1String(part)))
            return QFontDatabase::hasFamily(QString::fromLatin1(family));
    }
    return true;
}

// Bitmap fonts from 5x7 to 12x24 with their bold faces or overstruck bold, smoothed DejaVu Sans
// Mono, Liberation Mono and Noto Sans Mono; light, dark, green and solarized; the prompt (plain
// and bash's colour prompt) with a solid or hollow cursor after it; the area's edge cutting
// rows. A screen in a face not installed here is left to the engine: another face, however
// alike (DejaVu's for Noto's), once read it letter by wrong letter.
TEST_F(TerminalCellsTest, EveryTerminalScreenWithItsPromptAndCursorReadsEveryRowExactly)
{
    const std::vector<CellScreen> all = cellScreens(QStringLiteral("xterm"), QStringLiteral("xterm-"));
    ASSERT_GE(all.size(), 80u);
    for (const CellScreen& screen : all) {
        ASSERT_FALSE(screen.image.isNull()) << screen.name.toStdString();
        const TerminalCells::Page page = read(screen.image);
        if (!faceInstalled(screen.name)) {
            EXPECT_FALSE(page.face) << screen.name.toStdString() << " read as " << text(page).toStdString();
            continue;
        }
        ASSERT_TRUE(page.face) << screen.name.toStdString();
        expectEveryCellRowExact(screen, text(page));
        // Nothing left for the engine, or only the rows the edge cuts.
        EXPECT_TRUE(page.rest.isNull() || screen.name.contains(QStringLiteral("-cut"))) << screen.name.toStdString();
    }
}

// The older screens: listings, df, ps and manual pages in xterm's fixed, 7x13, 9x15, 10x20 and
// DejaVu Sans Mono of several sizes, English and Russian.
TEST_F(TerminalCellsTest, ListingsAndManualPagesInEverySizeReadEveryRowExactly)
{
    std::vector<CellScreen> all = cellScreens(QString(), QStringLiteral("term-"));
    for (CellScreen& screen : cellScreens(QString(), QStringLiteral("table-")))
        all.push_back(std::move(screen));
    for (CellScreen& screen : cellScreens(QString(), QStringLiteral("terminal-")))
        all.push_back(std::move(screen));
    ASSERT_GE(all.size(), 60u);
    for (const CellScreen& screen : all) {
        const TerminalCells::Page page = read(screen.image);
        ASSERT_TRUE(page.face) << screen.name.toStdString();
        // The manual page's underlined synopsis is read whole; only the engine's reading
        // would tell the rows a font does not draw.
        expectEveryCellRowExact(screen, text(page));
    }
}

TEST_F(TerminalCellsTest, ProportionalPrintIsLeftToTheEngine)
{
    for (const QString& name : {QStringLiteral("browser-english"), QStringLiteral("browser-russian"),
                                QStringLiteral("dialog-info"), QStringLiteral("dialog-question")}) {
        const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + name + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        const TerminalCells::Page page = read(image);
        EXPECT_FALSE(page.face) << name.toStdString() << " read as " << text(page).toStdString();
        EXPECT_TRUE(page.lines.isEmpty());
    }
    EXPECT_FALSE(read(QImage()).face);
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(read(blank).face);
}

// What surrounds a terminal's text, or lies over it, changes the reading of no row: a window's
// frame, a scroll bar, a picture beside the text, a selection, a hollow cursor over a letter.
TEST_F(TerminalCellsTest, ARowReadsTheSameWhateverElseThePageShows)
{
    const char* const cases[] = {
        "xterm/xterm-lsla-8x13-light-focused",
        "xterm/xterm-passwd-liberation11-green-focused",
        "table-ls-la-dejavu-dark",
    };
    for (const char* screen : cases) {
        SCOPED_TRACE(screen);
        const QString base = QStringLiteral(BRACKWEN_TEXT_FIXTURES "/") + QString::fromLatin1(screen);
        const QImage original(base + QStringLiteral(".png"));
        ASSERT_FALSE(original.isNull());
        const TerminalCells::Page plain = read(original);
        ASSERT_TRUE(plain.face);
        const QSize cell = plain.grid.cell;
        const QColor ink = QColor::fromRgb(original.pixel(0, 0)).lightness() > 128 ? Qt::black : Qt::white;

        // The page framed, with a scroll bar and a picture to its right.
        QImage framed(original.width() + 60, original.height() + 8, QImage::Format_RGB32);
        framed.fill(original.pixel(0, 0));
        {
            QPainter painter(&framed);
            painter.drawImage(4, 4, original);
            painter.setPen(ink);
            painter.drawRect(framed.rect().adjusted(0, 0, -1, -1));
            painter.fillRect(QRect(framed.width() - 18, 1, 16, framed.height() - 2), QColor(160, 160, 160));
            painter.fillRect(QRect(framed.width() - 16, 20, 12, 40), QColor(90, 90, 90));
            painter.setBrush(QColor(220, 40, 40));
            painter.drawEllipse(QRect(framed.width() - 50, 10, 24, 24));
        }
        const TerminalCells::Page around = read(framed);
        ASSERT_TRUE(around.face);
        EXPECT_EQ(text(around).toStdString(), text(plain).toStdString());

        // A selection across the second row's first cells, and a hollow box over a letter of
        // the third, drawn on the page's own grid.
        QImage marked = original;
        {
            const QRect selection(plain.grid.origin + QPoint(0, cell.height()), QSize(cell.width() * 6, cell.height()));
            marked.invertPixels();
            QImage inverted = marked.copy(selection);
            marked = original;
            QPainter painter(&marked);
            painter.drawImage(selection.topLeft(), inverted);
            painter.setPen(ink);
            const QRect box(plain.grid.origin + QPoint(cell.width(), 2 * cell.height()), cell);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
        const TerminalCells::Page over = read(marked);
        ASSERT_TRUE(over.face);
        EXPECT_EQ(text(over).toStdString(), text(plain).toStdString());
    }
}

// An area whose edges cut through a row of text costs that row alone; a column cut by its left
// edge is read from what shows of it.
TEST_F(TerminalCellsTest, ARowCutByTheAreasEdgeCostsThatRowAlone)
{
    const QImage original(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/xterm/xterm-ps-10x20-light-focused.png"));
    ASSERT_FALSE(original.isNull());
    const TerminalCells::Page plain = read(original);
    ASSERT_TRUE(plain.face);
    const QStringList rows = nonEmptyLines(text(plain));
    ASSERT_GE(rows.size(), 5);
    const QSize cell = plain.grid.cell;
    const QPoint firstRow = plain.grid.origin;
    for (int cut = 1; cut < cell.height(); cut += 3) {
        SCOPED_TRACE(cut);
        const QRect area(0, firstRow.y() + cut, original.width(), original.height() - firstRow.y() - cut - cell.height() / 2);
        const TerminalCells::Page page = read(original.copy(area));
        ASSERT_TRUE(page.face);
        const QStringList read = nonEmptyLines(text(page));
        // The rows between the cut ones, whole and in order.
        const QStringList inner = rows.mid(1, rows.size() - 2);
        EXPECT_TRUE(read.join(u'\n').contains(inner.join(u'\n'))) << text(page).toStdString();
    }
    // The first column cut by a pixel or two: the whole rows still start with their first letter.
    for (const int cut : {1, 2}) {
        SCOPED_TRACE(cut);
        const QRect area(firstRow.x() + cut, 0, original.width() - firstRow.x() - cut, original.height());
        EXPECT_EQ(text(read(original.copy(area))).toStdString(), text(plain).toStdString());
    }
}

// The reading as the clipboard gets it: each row a line, its blanks as the terminal shows them.
TEST_F(TerminalCellsTest, TheRowsKeepTheirColumnsAndStandInReadingOrder)
{
    const QString base = QStringLiteral(BRACKWEN_TEXT_FIXTURES "/xterm/xterm-df-7x14-green-focused");
    const TerminalCells::Page page = read(QImage(base + QStringLiteral(".png")));
    ASSERT_TRUE(page.face);
    QStringList truth = cellFixtureText(base + QStringLiteral(".txt")).split(u'\n');
    while (!truth.isEmpty() && truth.last().trimmed().isEmpty())
        truth.removeLast();
    for (QString& row : truth)
        row = row.trimmed().isEmpty() ? QString() : row;
    QStringList joined = TextAssembly::join(page.lines, true).split(u'\n');
    for (QString& row : joined) {
        while (row.endsWith(u' '))
            row.chop(1);
    }
    joined.removeAll(QString());
    truth.removeAll(QString());
    for (QString& row : truth) {
        while (row.endsWith(u' '))
            row.chop(1);
    }
    EXPECT_EQ(joined, truth);
    for (const RecognizedLine& line : page.lines) {
        EXPECT_FALSE(line.words.isEmpty());
        EXPECT_GT(line.box.width, 0);
        EXPECT_GT(line.box.height, 0);
    }
}

} // namespace

namespace {

// A text capture of a terminal's line of large print with the window's title bar above it
// (fixtures/window-title-large-print, openbox's): the bar's edges and gradients matched lines and
// blocks of the 4x6 bitmap font, and the page was read as one ("ЊЫЊЊ____…Њ__ЊЊ").
TEST_F(TerminalCellsTest, AWindowsTitleBarIsNoTerminalsText)
{
    const QImage image(QStringLiteral(BRACKWEN_TEXT_FIXTURES "/window-title-large-print.png"));
    ASSERT_FALSE(image.isNull());
    const TerminalCells::Page page = read(image);
    const QString read = text(page);
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](QChar c) { return c.unicode() < 0x80; })) << read.toStdString();
    if (page.face) {
        EXPECT_TRUE(read.contains(QStringLiteral("PLUGIN LOADED"))) << read.toStdString();
    }
}

} // namespace
