#include "ImageRows.h"

#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using brackwen::testing::PrivateDesktop;
using brackwen::testing::ProbeProcess;
using brackwen::testing::waitUntil;
using brackwen::testing::X11Client;
using tarnwick::testing::compareRows;

namespace {

constexpr int columns = 40;
constexpr int rows = 50;
constexpr int lineCount = 1500;

double meanGray(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return image.isNull() ? 0 : sum / (double(image.width()) * image.height());
}

QRect rectOf(const QByteArray& text)
{
    const QByteArrayList parts = text.split(',');
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
}

// A terminal's picture read as character cells; blank is the colour of its top right corner.
class Cells {
public:
    Cells(QImage image, QSize cell)
        : m_image(std::move(image))
        , m_cell(cell)
        , m_background(m_image.pixel(m_image.width() - 1, 0))
    {
    }

    QImage at(int column, int row) const
    {
        return m_image.copy(QRect(QPoint(column * m_cell.width(), row * m_cell.height()), m_cell));
    }

    bool isBlank(int column, int row) const
    {
        const QImage cell = at(column, row);
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                if (cell.pixel(x, y) != m_background)
                    return false;
            }
        }
        return true;
    }

    // How many cells of the row, from the left, are not blank before the first blank one.
    int written(int row) const
    {
        int column = 0;
        while (column < columns && !isBlank(column, row))
            ++column;
        return column;
    }

    QRgb background() const { return m_background; }

private:
    QImage m_image;
    QSize m_cell;
    QRgb m_background;
};

// The scrollback at its start: "1" to "9" one digit each, "10" on the tenth row and two
// digits on to the last one ("50"), the rest of each row blank.
bool showsTheStart(const Cells& cells)
{
    return cells.written(0) == 1 && cells.written(8) == 1 && cells.written(9) == 2 && cells.written(rows - 1) == 2
        && cells.isBlank(2, rows - 1);
}

// The lines 1 to 1500 and the empty line the cursor sits on, drawn with the terminal's own
// glyphs as its first screenful shows them: xterm draws each character cell alone, so any
// line is these cells side by side.
QImage linesDrawnWith(const Cells& start, QSize cell)
{
    QHash<QChar, QImage> glyphs;
    for (int digit = 1; digit <= 9; ++digit)
        glyphs.insert(QChar(u'0' + digit), start.at(0, digit - 1));
    glyphs.insert(QChar(u'0'), start.at(1, 9));
    QImage image(columns * cell.width(), (lineCount + 1) * cell.height(), QImage::Format_RGB32);
    image.fill(start.background());
    QPainter painter(&image);
    for (int line = 1; line <= lineCount; ++line) {
        const QString text = QString::number(line);
        for (int i = 0; i < text.size(); ++i)
            painter.drawImage(QPoint(i * cell.width(), (line - 1) * cell.height()), glyphs.value(text[i]));
    }
    return image;
}

// xterm showing `seq 1 lineCount` in less, `height` lines tall at `at`; with alternateScroll
// off the wheel is not turned into arrow keys for the pager.
QStringList pagerArguments(QPoint at, int height)
{
    return {QStringLiteral("-b"), QStringLiteral("0"), QStringLiteral("-fn"), QStringLiteral("fixed"),
            QStringLiteral("-geometry"), QStringLiteral("%1x%2+%3+%4").arg(columns).arg(height).arg(at.x()).arg(at.y()),
            QStringLiteral("-xrm"), QStringLiteral("XTerm.vt100.alternateScroll: false"), QStringLiteral("-e"),
            QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("seq 1 %1 | less").arg(lineCount)};
}

} // namespace

// A terminal scrolls its own way (lines, a few a wheel click); auto-scroll from the top
// of 1500 lines of scrollback down to the prompt gives every line once, in order.
TEST(ScrollingTerminalTest, AutoScrollGivesEveryLineOfTheScrollbackOnce)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is not installed (scripts/install-deps installs it)";
    PrivateDesktop desktop({QSize(1280, 800)});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();

    // No inner border, the "fixed" bitmap font, room for every line in the scrollback, the
    // cursor hidden and typed keys not echoed; Shift+Home goes to the scrollback's start.
    const auto terminal = desktop.start(
        xterm, {QStringLiteral("-sl"), QStringLiteral("2000"), QStringLiteral("-b"), QStringLiteral("0"),
                QStringLiteral("-fn"), QStringLiteral("fixed"), QStringLiteral("-geometry"),
                QStringLiteral("%1x%2+40+20").arg(columns).arg(rows), QStringLiteral("-xrm"),
                QStringLiteral("XTerm.vt100.translations: #override Shift<Key>Home: scroll-to(begin)"),
                QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral(R"(stty -echo; seq 1 %1; printf '\033[?25l'; sleep 1000)").arg(lineCount)});
    X11Client x(desktop.name());
    const xcb_window_t window = x.waitForFirstViewableClient(20000);
    ASSERT_NE(window, xcb_window_t(XCB_WINDOW_NONE)) << "no xterm window came up";
    const auto area = x.rootGeometry(window);
    ASSERT_TRUE(area);
    ASSERT_EQ(area->width() % columns, 0) << area->width();
    ASSERT_EQ(area->height() % rows, 0) << area->height();
    const QSize cell(area->width() / columns, area->height() / rows);

    // Output still coming in takes xterm back to the bottom: Shift+Home again until it stays.
    std::optional<Cells> start;
    ASSERT_TRUE(waitUntil(
        [&] {
            start.emplace(x.image(*area), cell);
            if (showsTheStart(*start))
                return true;
            desktop.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                    QString::number(window), QStringLiteral("key"),
                                                    QStringLiteral("shift+Home")});
            return false;
        },
        20000))
        << "the scrollback's start is not on screen";

    QTemporaryDir folder;
    const QString stitched = folder.filePath(QStringLiteral("stitched.png"));
    ProbeProcess probe(desktop, QStringLiteral(SCROLLING_PROBE_PATH),
                       {QString::number(area->x()), QString::number(area->y()), QString::number(area->width()),
                        QString::number(area->height()), stitched, QStringLiteral("--auto")});
    ASSERT_TRUE(probe.waitFor("shown ")) << probe.errors().toStdString();
    const auto result = probe.waitFor("result ", 150000);
    ASSERT_TRUE(result) << probe.lines().join('\n').toStdString() << probe.errors().toStdString();

    const QImage expected = linesDrawnWith(*start, cell);
    const QImage actual(stitched);
    const auto comparison = compareRows(expected, actual);
    if (!comparison.same())
        actual.save(QDir::temp().filePath(QStringLiteral("scrolling-terminal.png")));
    std::string lines;
    for (const auto& run : comparison.runs.mid(0, 12))
        lines += " " + std::to_string(run.first / cell.height() + 1) + "-" + std::to_string(run.last / cell.height() + 1);
    EXPECT_TRUE(comparison.same()) << "stitched " << comparison.describe() << "; lines" << lines << " (a line is "
                                   << cell.height() << " rows)\n"
                                   << probe.lines().join('\n').toStdString();
    probe.finish();
    terminal->terminate();
    terminal->waitForFinished(5000);
}

// A pager in xterm's alternate screen: the wheel moves nothing there. Auto-scroll stops and
// says so; the capture stays open for scrolling by hand instead of ending with one screen.
TEST(ScrollingTerminalTest, AutoScrollOverAPagerThatIgnoresTheWheelLeavesTheCaptureOpen)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is not installed (scripts/install-deps installs it)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("less")).isEmpty());
    PrivateDesktop desktop({QSize(1280, 800)});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    const auto terminal = desktop.start(xterm, pagerArguments({40, 20}, rows));
    X11Client x(desktop.name());
    const xcb_window_t window = x.waitForFirstViewableClient(20000);
    ASSERT_NE(window, xcb_window_t(XCB_WINDOW_NONE)) << "no xterm window came up";
    const auto area = x.rootGeometry(window);
    ASSERT_TRUE(area);
    const QSize cell(area->width() / columns, area->height() / rows);
    ASSERT_TRUE(waitUntil(
        [&] {
            const Cells shown(x.image(*area), cell);
            return shown.written(0) == 1 && shown.written(8) == 1 && shown.written(9) == 2;
        },
        20000))
        << "the pager's first page is not on screen";

    QTemporaryDir folder;
    ProbeProcess probe(desktop, QStringLiteral(SCROLLING_PROBE_PATH),
                       {QString::number(area->x()), QString::number(area->y()), QString::number(area->width()),
                        QString::number(area->height()), folder.filePath(QStringLiteral("stitched.png")),
                        QStringLiteral("--auto")});
    ASSERT_TRUE(probe.waitFor("shown ")) << probe.errors().toStdString();
    const auto stopped = probe.waitFor("autoScroll off ", 30000);
    ASSERT_TRUE(stopped) << probe.lines().join('\n').toStdString() << probe.errors().toStdString();
    EXPECT_EQ(*stopped, QByteArray("The page did not move"));
    for (const QByteArray& line : probe.lines())
        EXPECT_FALSE(line.startsWith("result") || line.startsWith("nothing")) << "the capture ended: " << line.data();
    probe.finish();
    terminal->terminate();
    terminal->waitForFinished(5000);
}

// The same pager: the word that the page did not move comes up where the user looks, out of
// the area and the bar (so it never enters the picture), whether a compositor runs or not.
class ScrollingPagerNoticeTest : public ::testing::TestWithParam<bool> { };

TEST_P(ScrollingPagerNoticeTest, ThePageDidNotMoveIsShownBesideTheBar)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    ASSERT_FALSE(xterm.isEmpty()) << "xterm is not installed (scripts/install-deps installs it)";
    PrivateDesktop desktop({.size = QSize(1280, 800), .compositor = GetParam()});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    const auto terminal = desktop.start(xterm, pagerArguments({300, 40}, 30));
    X11Client x(desktop.name());
    const xcb_window_t window = x.waitForFirstViewableClient(20000);
    ASSERT_NE(window, xcb_window_t(XCB_WINDOW_NONE)) << "no xterm window came up";
    const auto area = x.rootGeometry(window);
    ASSERT_TRUE(area);
    const QSize cell(area->width() / columns, area->height() / 30);
    ASSERT_TRUE(waitUntil([&] { return Cells(x.image(*area), cell).written(9) == 2; }, 20000))
        << "the pager's first page is not on screen";

    QTemporaryDir folder;
    ProbeProcess probe(desktop, QStringLiteral(SCROLLING_PROBE_PATH),
                       {QString::number(area->x()), QString::number(area->y()), QString::number(area->width()),
                        QString::number(area->height()), folder.filePath(QStringLiteral("stitched.png")),
                        QStringLiteral("--auto")});
    const auto shown = probe.waitFor("shown ");
    ASSERT_TRUE(shown) << probe.errors().toStdString();
    const QRect bar = rectOf(shown->split('|').value(1));
    ASSERT_EQ(probe.waitFor("autoScroll off ", 30000), QByteArray("The page did not move"))
        << probe.lines().join('\n').toStdString();
    const auto notice = probe.waitFor("notice ");
    ASSERT_TRUE(notice) << probe.lines().join('\n').toStdString();
    const xcb_window_t toast = xcb_window_t(notice->split(' ').first().toULongLong());
    // Where it stays: two looks in a row find it in the same place.
    std::optional<QRect> placed;
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<QRect> now = x.isViewable(toast) ? x.rootGeometry(toast) : std::nullopt;
        return std::exchange(placed, now) == now && now.has_value();
    })) << "the toast's window is mapped";
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->intersects(*area)) << "out of the picture";
    EXPECT_FALSE(placed->intersects(bar)) << "the bar stays in sight: " << placed->x() << "," << placed->y() << " "
                                          << placed->width() << "x" << placed->height() << " against the bar at "
                                          << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height() << "\n" << probe.errors().toStdString();
    // Light glass over the dimmed desktop: brighter than as much of the desktop beside it.
    const QRect beside = placed->translated(placed->width() + 10, 0);
    EXPECT_TRUE(waitUntil([&] { return meanGray(x.image(*placed)) > meanGray(x.image(beside)) + 40; }))
        << meanGray(x.image(*placed)) << " beside " << meanGray(x.image(beside));
    probe.finish();
    terminal->terminate();
    terminal->waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScrollingPagerNoticeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithACompositor") : std::string("WithoutACompositor");
                         });
