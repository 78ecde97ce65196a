/*
 * Runs the cover on a live X server and checks it by pixels read back from the root window and by
 * the properties on the cover windows. Tests on the fixture start from one 1920 x 1080 monitor,
 * split it with useMonitors() where they need two, put up a cover and poll until its colours have
 * arrived. Wallpaper stands in for a wallpaper setter by leaving a painted pixmap on the root.
 * TearDown() takes the cover away, whatever the test did.
 */
#include "Tarnwick/Desktop/DesktopIconCover.h"

#include "tests/support/CapturedLog.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/X11/XcbPixels.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

// Besides reading the root back, these split the display into monitors, which tests beside them
// would see.
BRACKWEN_READS_THE_SCREEN("DesktopIconCoverTest.*");

using namespace tarnwick;
using Cover = HistorySettings::DesktopCover;

namespace {

using brackwen::testing::runUntil;

// name() writes lower-case digits, while the expected texts are upper case, such as #C02020.
QString hex(QRgb rgb)
{
    return QColor(rgb).name(QColor::HexRgb).toUpper();
}

// What the screen shows, read back from the root window.
QRgb shownAt(const XcbConnection& x, QPoint point)
{
    const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
    // An image of the root takes in the windows lying over it, so this one pixel shows whichever
    // window is on top there.
    const auto reply = x.reply(xcb_get_image_reply, xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(),
                                                                  int16_t(point.x()), int16_t(point.y()), 1, 1, ~0u));
    if (!format || !reply)
        return 0;
    // Drops the alpha byte: 0xFF336699 becomes 0x336699, comparable with the plain colours in the
    // tests.
    return XcbPixels::toImage(xcb_get_image_data(reply.get()), 1, 1, *format).pixel(0, 0) & 0xFFFFFF;
}

// The centre and the four corners (2 pixels in) of a rectangle.
QList<QPoint> samplePoints(const QRect& area)
{
    // For a 1920 x 1080 area at the origin, the corners land on (2, 2) and (1917, 1077), since
    // QRect's right and bottom are the last pixels inside.
    const QRect inner = area.adjusted(2, 2, -2, -2);
    return {area.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()};
}

// Whether what is shown there has settled on the colour (painting follows mapping).
bool showsEverywhere(const XcbConnection& x, const QList<QPoint>& points, QRgb colour)
{
    // Every poll reads the points afresh, and a single one with another colour keeps it waiting.
    // The result is false when the colour never settles.
    return runUntil([&] {
        return std::all_of(points.begin(), points.end(), [&](QPoint p) { return shownAt(x, p) == (colour & 0xFFFFFF); });
    });
}

QList<QByteArray> netWmStates(const XcbConnection& x, quint32 window)
{
    const auto reply = x.reply(xcb_get_property_reply, xcb_get_property(x.get(), 0, window, x.atom("_NET_WM_STATE"),
                                                                        XCB_ATOM_ATOM, 0, 32));
    QList<QByteArray> names;
    if (!reply)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes 4, so three states give 12 bytes and three names. A
    // window without the property gives an empty list.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        names.append(x.atomName(atoms[i]));
    return names;
}

std::optional<quint32> desktopOf(const XcbConnection& x, quint32 window)
{
    const auto reply = x.reply(xcb_get_property_reply, xcb_get_property(x.get(), 0, window, x.atom("_NET_WM_DESKTOP"),
                                                                        XCB_ATOM_CARDINAL, 0, 1));
    // Anything but one 4-byte value counts as no desktop, which then fails the comparison with
    // 0xFFFFFFFF.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

// Lays the display out as side-by-side monitors of 960 x 1080 (or one full screen), and
// waits until the application's screens follow.
void useMonitors(int count)
{
    // Monitors left by an earlier layout go first. NR>1 skips the heading line of the list, and tr
    // strips the + and * marks so that --delmonitor gets the bare name. Monitors that cannot be
    // deleted are passed over silently.
    QStringList script{QStringLiteral("for m in $(xrandr --listmonitors | awk 'NR>1 {print $2}' | tr -d '+*'); do "
                                      "xrandr --delmonitor \"$m\" >/dev/null 2>&1; done")};
    // A count of 1 adds nothing and leaves the display whole. A count of 2 makes part0 at x 0,
    // tied to the output, and part1 at x 960 with no output. The sizes are pixels/millimetres: 960
    // over 254 mm is 96 dots per inch.
    for (int i = 0; count > 1 && i < count; ++i)
        script << QStringLiteral("xrandr --setmonitor part%1 960/254x1080/286+%2+0 %3 >/dev/null")
                      .arg(i)
                      .arg(i * 960)
                      .arg(i == 0 ? QStringLiteral("screen") : QStringLiteral("none"));
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.join(QStringLiteral("; "))});
    const int expected = std::max(count, 1);
    const bool followed = runUntil([&] {
        const auto screens = QGuiApplication::screens();
        // The number of screens can be right while one still has its old width, so both must fit
        // before a test may rely on the layout.
        return screens.size() == expected
            && std::all_of(screens.begin(), screens.end(),
                           [&](QScreen* s) { return s->geometry().width() == (expected == 1 ? 1920 : 960); });
    });
    ASSERT_TRUE(followed) << "the screens did not become " << expected;
}

// A wallpaper setter's work: a root-sized pixmap named by a root property, kept while
// this lives. Vertical bands of the given colours, 1920 / bands wide each.
class Wallpaper {
public:
    Wallpaper(const XcbConnection& x, const char* property, const QList<QRgb>& bands) : m_x(x), m_property(property)
    {
        // A new pixmap's contents are undefined, so the bands below have to cover its full width.
        const xcb_screen_t* screen = x.screen();
        m_pixmap = xcb_generate_id(x.get());
        xcb_create_pixmap(x.get(), screen->root_depth, m_pixmap, x.root(), screen->width_in_pixels,
                          screen->height_in_pixels);
        const xcb_gcontext_t gc = xcb_generate_id(x.get());
        xcb_create_gc(x.get(), gc, m_pixmap, 0, nullptr);
        // Whole-number division: four bands on 1920 pixels are 480 each. The number of bands
        // should divide the width, or a strip at the right stays unpainted.
        const int width = screen->width_in_pixels / int(bands.size());
        for (int i = 0; i < bands.size(); ++i) {
            // The colour goes in as the pixel value itself, which presumes a root visual with red,
            // green and blue in these bytes.
            const uint32_t pixel = bands[i] & 0xFFFFFF;
            xcb_change_gc(x.get(), gc, XCB_GC_FOREGROUND, &pixel);
            const xcb_rectangle_t band{int16_t(i * width), 0, uint16_t(width), screen->height_in_pixels};
            xcb_poly_fill_rectangle(x.get(), m_pixmap, gc, 1, &band);
        }
        xcb_free_gc(x.get(), gc);
        // The server handles a connection's requests in order, so the pixmap is fully painted by
        // the time the property names it.
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), x.atom(property), XCB_ATOM_PIXMAP, 32, 1,
                            &m_pixmap);
        x.flush();
    }
    ~Wallpaper()
    {
        // The property goes before the pixmap, so that it does not name a freed one in between.
        xcb_delete_property(m_x.get(), m_x.root(), m_x.atom(m_property));
        freePixmap();
        m_x.flush();
    }
    // Leaves the property naming a pixmap that no longer exists.
    void freePixmap()
    {
        // Setting the id to 0 lets the destructor follow an earlier call; freeing the same id
        // twice would be an X error.
        if (m_pixmap)
            xcb_free_pixmap(m_x.get(), m_pixmap);
        m_pixmap = 0;
        m_x.flush();
    }

private:
    // Both are needed again by the destructor, so the connection and the property name must
    // outlive this object.
    const XcbConnection& m_x;
    const char* m_property;
    xcb_pixmap_t m_pixmap = 0;
};


class DesktopIconCoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The helpers use screen() unchecked. A fatal failure here keeps the test body from
        // running.
        ASSERT_NE(m_x.screen(), nullptr) << "no X server";
        useMonitors(1);
    }
    // On a cover that is already down this changes nothing, so tests may call show() themselves.
    void TearDown() override { m_cover.show(); }

    QList<QRect> screenAreas() const
    {
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas.append(screen->geometry());
        return areas;
    }

    // Declared before the cover, which holds a reference to it and so must be destroyed first.
    XcbConnection m_x;
    DesktopIconCover m_cover{m_x};
};

// Without an alpha byte, like the values from shownAt().
constexpr QRgb slate = 0x336699;

} // namespace

TEST_F(DesktopIconCoverTest, ColourCoverPutsOneWindowOnEachScreen)
{
    useMonitors(2);
    // In place before hide(), which writes the line looked for below.
    CapturedLog log;
    m_cover.hide(Cover::color, QStringLiteral("#336699"));
    EXPECT_TRUE(m_cover.isHidden());
    const QList<quint32> ids = m_cover.coverWindowIDs();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO [app] Desktop icons covered on 2 displays")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    // Once the colour is on screen the windows are mapped, so the properties read afterwards are
    // those of windows in use.
    for (const QRect& area : screenAreas())
        EXPECT_TRUE(showsEverywhere(m_x, samplePoints(area), slate)) << "screen at x " << area.x();
    // As the window manager took them (openbox keeps a window on every desktop by
    // _NET_WM_DESKTOP and has no _NET_WM_STATE_STICKY).
    for (const quint32 id : ids) {
        const QList<QByteArray> states = netWmStates(m_x, id);
        for (const char* state : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_TRUE(states.contains(state)) << state << " missing on window " << id;
        EXPECT_EQ(desktopOf(m_x, id), 0xFFFFFFFFu) << "window " << id << " is not on every desktop";
    }
}

TEST_F(DesktopIconCoverTest, OrdinaryWindowsStayAboveTheCover)
{
    QWidget ordinary;
    ordinary.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xC0, 0x20, 0x20));
    ordinary.setPalette(palette);
    ordinary.setGeometry(300, 300, 400, 300);
    ordinary.show();
    // The red must be up before the cover comes; otherwise a late paint could pass for the right
    // stacking.
    ASSERT_TRUE(runUntil([&] { return shownAt(m_x, ordinary.geometry().center()) == 0xC02020; }));

    m_cover.hide(Cover::color, QStringLiteral("#336699"));
    // This point lies outside the ordinary window, which spans x 300 to 699 and y 300 to 599. It
    // turns slate when the cover is painted, and only from then on does red at the window's centre
    // tell something about the order.
    ASSERT_TRUE(showsEverywhere(m_x, {QPoint(100, 900)}, slate));
    EXPECT_EQ(hex(shownAt(m_x, ordinary.geometry().center())), QStringLiteral("#C02020"));
    ordinary.raise();
    ordinary.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(hex(shownAt(m_x, ordinary.geometry().center())), QStringLiteral("#C02020"));
}

TEST_F(DesktopIconCoverTest, ColourTextThatDoesNotReadGivesBlack)
{
    // Among these, #12345 has a digit too few, slate is a name rather than hex digits, and #33669Z
    // ends in a letter that is no hex digit.
    for (const char* text : {"#12345", "slate", "", "#33669Z"}) {
        m_cover.hide(Cover::color, QString::fromLatin1(text));
        EXPECT_TRUE(showsEverywhere(m_x, samplePoints(QRect(0, 0, 1920, 1080)), 0x000000)) << '"' << text << '"';
        // No show() between the rounds: each hide() replaces the cover before it, so there is
        // still one window.
        EXPECT_EQ(m_cover.coverWindowIDs().size(), 1) << text;
    }
}

TEST_F(DesktopIconCoverTest, WallpaperComesFromEitherRootProperty)
{
    useMonitors(2);
    const QList<QRgb> bands{0x208040, 0x804020, 0x402080, 0xA0A020};
    for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        // Gone at the end of each round with its property, so the second round finds no
        // _XROOTPMAP_ID and has to fall back on ESETROOT_PMAP_ID.
        Wallpaper wallpaper(m_x, property, bands);
        // The slate given here is in none of the bands, so a cover that missed the wallpaper would
        // show.
        m_cover.hide(Cover::wallpaper, QStringLiteral("#336699"));
        ASSERT_EQ(m_cover.coverWindowIDs().size(), 2);
        // Four bands of 480 pixels: two on each screen, each screen showing its own part.
        for (int band = 0; band < bands.size(); ++band) {
            // Bands 0 and 1 fill x 0 to 959, bands 2 and 3 the second screen from 960. If that
            // screen's window began at the picture's left edge, band 2 would show band 0's
            // 0x208040.
            const QRect area(band * 480, 0, 480, 1080);
            EXPECT_TRUE(showsEverywhere(m_x, samplePoints(area), bands[band]))
                << property << ", band " << band << " shows " << hex(shownAt(m_x, area.center())).toStdString();
        }
        m_cover.show();
    }
}

TEST_F(DesktopIconCoverTest, WallpaperThatCannotBeHadShowsTheColour)
{
    // With neither property on the root, the search ends before a pixmap is asked for.
    m_cover.hide(Cover::wallpaper, QStringLiteral("#336699"));
    EXPECT_TRUE(showsEverywhere(m_x, samplePoints(QRect(0, 0, 1920, 1080)), slate)) << "no wallpaper set";
    m_cover.show();

    Wallpaper wallpaper(m_x, "_XROOTPMAP_ID", {0x208040});
    // The property still holds an id, so reading gets past it and fails at the pixmap's geometry.
    wallpaper.freePixmap();
    m_cover.hide(Cover::wallpaper, QStringLiteral("#336699"));
    EXPECT_TRUE(showsEverywhere(m_x, samplePoints(QRect(0, 0, 1920, 1080)), slate)) << "the pixmap is gone";
}

TEST_F(DesktopIconCoverTest, CoverFollowsTheScreensUntilShown)
{
    m_cover.hide(Cover::color, QStringLiteral("#336699"));
    // Hiding again while hidden must leave one window, not two.
    m_cover.hide(Cover::color, QStringLiteral("#336699"));
    ASSERT_EQ(m_cover.coverWindowIDs().size(), 1);

    useMonitors(2);
    // useMonitors() returns when Qt has both screens, but the cover follows by timer, hence the
    // wait.
    EXPECT_TRUE(runUntil([&] { return m_cover.coverWindowIDs().size() == 2; }));
    for (const QRect& area : screenAreas())
        EXPECT_TRUE(showsEverywhere(m_x, samplePoints(area), slate)) << "screen at x " << area.x();

    m_cover.show();
    // A second show() finds no windows and no observer and must be harmless.
    m_cover.show();
    EXPECT_FALSE(m_cover.isHidden());
    useMonitors(1);
    // Gives a rebuild left waiting the chance to run; it would bring the cover back and fail the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_cover.isHidden());
    EXPECT_TRUE(m_cover.coverWindowIDs().isEmpty());
    // The window list can be empty while the server still shows old pixels, so the screen's centre
    // is checked too.
    EXPECT_TRUE(runUntil([&] { return shownAt(m_x, QPoint(960, 540)) != slate; })) << "a cover is still on screen";
}

TEST(NoDesktopCover, NeverCovers)
{
    NoDesktopCover cover;
    HistorySettings settings;
    settings.desktopCover = Cover::color;
    // Goes through the base class's cover(), which hands the settings' style to the empty hide().
    cover.cover(settings);
    EXPECT_FALSE(cover.isHidden());
    EXPECT_TRUE(cover.coverWindowIDs().isEmpty());
}
