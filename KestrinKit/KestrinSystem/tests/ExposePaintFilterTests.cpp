#include "KestrinKit/KestrinSystem/ExposePaintFilter.h"

#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"
#include "tests/support/X11Client.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QWidget>
#include <QWindow>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace kestrin;

BRACKWEN_READS_THE_SCREEN("ExposePaintFilterTest.*");

namespace {

using brackwen::testing::runUntil;

// The rectangles drawn into a window, as the X server reports its damage, read over a
// connection of our own.
class DrawnRectangles {
public:
    explicit DrawnRectangles(xcb_window_t window) : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_notify = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
        std::free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
        m_damage = xcb_generate_id(m_c);
        xcb_damage_create(m_c, m_damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~DrawnRectangles() { xcb_disconnect(m_c); }

    bool isWatching() const { return m_damage != 0; }

    // Every rectangle reported until one is `last`, that one included; nothing when it never came.
    std::optional<std::vector<QRect>> until(const QRect& last)
    {
        std::vector<QRect> drawn;
        const bool came = runUntil([&] {
            if (!drawn.empty() && drawn.back() == last)
                return true;
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                if ((event->response_type & 0x7f) == m_notify) {
                    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                    drawn.emplace_back(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                }
                std::free(event);
                if (!drawn.empty() && drawn.back() == last)
                    return true;
            }
            return false;
        });
        return came ? std::optional(drawn) : std::nullopt;
    }

private:
    xcb_connection_t* m_c;
    uint8_t m_notify = 0;
    xcb_damage_damage_t m_damage = 0;
};

class Filled final : public QWidget {
public:
    Filled() { setAttribute(Qt::WA_OpaquePaintEvent); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        QPainter(this).fillRect(event->rect(), QColor(30, 140, 90));
    }
};

class CountedWindow final : public QRasterWindow {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkRed);
    }
};

class ExposePaintFilterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ExposePaintFilter::install(*qApp); }

    // A window of our own drawn green, as the server shows it, at a root point.
    bool showsGreenAt(const QPoint& at) { return x.pixel(at) == QColor(30, 140, 90).rgb(); }

    brackwen::testing::X11Client x;
};

// The area the rectangles cover, each point counted once.
qint64 areaOf(const QRegion& region)
{
    qint64 area = 0;
    for (const QRect& rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

TEST_F(ExposePaintFilterTest, AWidgetWindowShownIsDrawnOnce)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Above the windows of the tests beside it on the shared display, which would split its
    // drawing into the parts left visible.
    Filled widget;
    widget.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    widget.setGeometry(40, 40, 900, 600);
    widget.winId();
    DrawnRectangles drawn(xcb_window_t(widget.winId()));
    ASSERT_TRUE(drawn.isWatching());

    widget.show();
    ASSERT_TRUE(runUntil([&] { return widget.windowHandle()->isExposed() && widget.paints > 0; }));
    // A later drawing that marks the end of what showing it drew.
    const QRect mark(5, 5, 1, 1);
    widget.update(mark);
    std::optional<std::vector<QRect>> rectangles = drawn.until(mark);

    ASSERT_TRUE(rectangles);
    rectangles->pop_back();
    ASSERT_FALSE(rectangles->empty()) << "nothing drawn on showing";
    // Drawn once, every point of what was drawn was drawn once.
    QRegion covered;
    qint64 drawnArea = 0;
    for (const QRect& rect : *rectangles) {
        covered += rect;
        drawnArea += qint64(rect.width()) * rect.height();
    }
    EXPECT_EQ(drawnArea, areaOf(covered)) << "parts drawn more than once";
    EXPECT_TRUE(QRegion(QRect(QPoint(), widget.size())).contains(covered.boundingRect()));
}

// A tray's socket: a black window of another client's at (300, 300), 200 x 150, into which
// it takes a window of ours (WM-bypassing, as Qt's tray icon windows are).
class EmbeddingHost {
public:
    EmbeddingHost(const brackwen::testing::X11Client& x, QWidget& guest) : m_x(x), m_window(xcb_generate_id(x.get()))
    {
        const uint32_t values[] = {0, 1};
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, m_window, x.root(), 300, 300, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        guest.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        guest.setGeometry(0, 0, 200, 150);
        xcb_reparent_window(x.get(), xcb_window_t(guest.winId()), m_window, 0, 0);
    }
    ~EmbeddingHost() { m_x.destroyWindow(m_window); }

    xcb_window_t window() const { return m_window; }
    static constexpr QPoint inside{400, 375};

private:
    const brackwen::testing::X11Client& m_x;
    xcb_window_t m_window;
};

// The host maps our window while it is hidden itself (a tray docks an icon before it shows
// the socket): what our widgets drew then went nowhere, and the Expose when the host shows is
// drawn.
TEST_F(ExposePaintFilterTest, AnEmbeddedWindowIsDrawnWhenItsHiddenHostShows)
{
    Filled widget;
    EmbeddingHost host(x, widget);
    // A round trip: our window is in the host before Qt maps it.
    ASSERT_FALSE(x.isViewable(host.window()));
    widget.show();
    ASSERT_TRUE(runUntil([&] { return widget.windowHandle()->isExposed() && widget.paints > 0; }));
    ASSERT_FALSE(x.isViewable(xcb_window_t(widget.winId()))) << "mapped, not shown";

    xcb_map_window(x.get(), host.window());
    x.flush();
    EXPECT_TRUE(runUntil([&] { return showsGreenAt(EmbeddingHost::inside); })) << "left undrawn";
}

// The host clears our shown window to a background of its own (a tray does so around its
// icons): the Expose that follows is drawn.
TEST_F(ExposePaintFilterTest, AnEmbeddedWindowClearedByItsHostIsDrawnAgain)
{
    Filled widget;
    EmbeddingHost host(x, widget);
    xcb_map_window(x.get(), host.window());
    ASSERT_TRUE(x.isViewable(host.window()));
    widget.show();
    ASSERT_TRUE(runUntil([&] { return widget.windowHandle()->isExposed() && showsGreenAt(EmbeddingHost::inside); }));

    // Black, then cleared with an Expose; our reads come after it on our connection.
    const auto window = xcb_window_t(widget.winId());
    const uint32_t black = 0;
    xcb_change_window_attributes(x.get(), window, XCB_CW_BACK_PIXEL, &black);
    xcb_clear_area(x.get(), 1, window, 0, 0, 0, 0);
    x.flush();
    EXPECT_TRUE(runUntil([&] { return showsGreenAt(EmbeddingHost::inside); })) << "left cleared";
}

TEST_F(ExposePaintFilterTest, AWindowThatPaintsOnItsOwnStillGetsItsPaintEvents)
{
    CountedWindow window;
    window.setGeometry(60, 60, 300, 200);
    window.show();
    EXPECT_TRUE(runUntil([&] { return window.isExposed() && window.paints > 0; }));
}

} // namespace
