#include "ChromiumPage.h"
#include "ImageRows.h"

#include "tests/support/Polling.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/ProbeProcess.h"
#include "tests/support/X11Client.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using brackwen::testing::PrivateDesktop;
using brackwen::testing::ProbeProcess;
using brackwen::testing::waitUntil;
using brackwen::testing::X11Client;
using tarnwick::testing::BrowserWindow;
using tarnwick::testing::compareRows;
namespace chromium = tarnwick::testing::chromium;

namespace {

// The browser's page area on the screen, and where on it each case's capture area lies.
const QRect viewportOnScreen(40, 20, 1000, 720);

struct PageCase {
    const char* name;
    const char* file;
    QRect area;  // in the page area
    // Columns at the page area's left that stay where they are (a fixed side column): what
    // they show in a stitched image is not the page rendered whole, so they are left out.
    int fixedColumns = 0;
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

QList<QRect> shifted(const QList<QRect>& rects, QPoint by)
{
    QList<QRect> out;
    for (const QRect& r : rects)
        out << r.translated(by);
    return out;
}

class ScrollingBrowserTest : public ::testing::TestWithParam<PageCase> { };

} // namespace

// Auto-scroll in a real browser: Chromium scrolls by its own distance a wheel click, and the
// capture has to find its way down the page by itself and stop at its end.
TEST_P(ScrollingBrowserTest, AutoScrollGivesThePageFromTheAreaDownToItsEnd)
{
    const PageCase c = GetParam();
    if (chromium::executable().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    PrivateDesktop desktop({QSize(1280, 800)});
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    QTemporaryDir folder;
    const QString page = QStringLiteral(SCROLLING_PAGES_DIR "/") + QString::fromLatin1(c.file);

    const auto whole = chromium::renderWhole(desktop, page, viewportOnScreen.size(), folder.path());
    ASSERT_TRUE(whole.failure.isEmpty()) << whole.failure.toStdString();
    const BrowserWindow browser(desktop, page, viewportOnScreen, folder.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(browser.viewport()) << browser.failure().toStdString();
    const QRect viewport = *browser.viewport();

    // Painted once the screen shows the page's first screenful as the whole rendering has it:
    // this also holds both renderings to the same pixels before any scrolling.
    X11Client x(desktop.name());
    const QImage firstScreen = whole.image.copy(QRect(QPoint(0, 0), viewport.size()));
    std::string lastLook;
    const bool painted = waitUntil(
        [&] {
            const auto comparison = compareRows(firstScreen, x.image(viewport), whole.moving);
            lastLook = comparison.describe();
            return comparison.same();
        },
        30000);
    ASSERT_TRUE(painted) << "the page on screen is not the page rendered whole: " << lastLook;

    const QRect area = c.area.translated(viewport.topLeft());
    const QString stitched = folder.filePath(QStringLiteral("stitched.png"));
    ProbeProcess probe(desktop, QStringLiteral(SCROLLING_PROBE_PATH),
                       {QString::number(area.x()), QString::number(area.y()), QString::number(area.width()),
                        QString::number(area.height()), stitched, QStringLiteral("--auto")});
    ASSERT_TRUE(probe.waitFor("shown ")) << probe.errors().toStdString();
    const auto result = probe.waitFor("result ", 150000);
    ASSERT_TRUE(result) << probe.lines().join('\n').toStdString() << probe.errors().toStdString();
    EXPECT_TRUE(result->contains("followUp=none")) << result->toStdString();

    // The page from the area's top down to its end, as far as the area reaches on the last
    // screenful: the viewport's rows below the area are never in it.
    const int bottomOutside = viewport.height() - (c.area.y() + c.area.height());
    const QRect expectedRect(c.area.x(), c.area.y(), c.area.width(),
                             whole.image.height() - c.area.y() - bottomOutside);
    const QImage expected = whole.image.copy(expectedRect);
    // An animation differs from one picture to the next: its box is left out, and a fixed
    // side column; nothing else.
    QList<QRect> ignored = shifted(whole.moving, -expectedRect.topLeft());
    if (c.fixedColumns > c.area.x())
        ignored << QRect(0, 0, c.fixedColumns - c.area.x(), expected.height());
    const QImage actual(stitched);
    const auto comparison = compareRows(expected, actual, ignored);
    if (!comparison.same())
        actual.save(QDir::temp().filePath(QStringLiteral("scrolling-browser-%1.png").arg(QLatin1String(c.name))));
    EXPECT_TRUE(comparison.same()) << "stitched " << comparison.describe() << '\n'
                                   << probe.lines().join('\n').toStdString();
    probe.finish();
}

INSTANTIATE_TEST_SUITE_P(Pages, ScrollingBrowserTest,
                         ::testing::Values(
                             // Text and charts with a spinner turning half-way down.
                             PageCase{"article", "article.html", QRect(100, 60, 800, 600)},
                             // Right of the fixed side column, the sticky header across the area's top.
                             PageCase{"docs", "docs.html", QRect(240, 0, 740, 600)},
                             // The same with the side column's links in the area too.
                             PageCase{"docsWithSideColumn", "docs.html", QRect(0, 0, 800, 600), 220},
                             // 500 rows, striped, each one numbered.
                             PageCase{"table", "table.html", QRect(30, 50, 800, 600)}),
                         [](const auto& info) { return std::string(info.param.name); });
