#include "KestrinKit/KestrinSystem/ExposePaintFilter.h"

#include "tests/support/RunUntil.h"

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

TEST_F(ExposePaintFilterTest, AWindowThatPaintsOnItsOwnStillGetsItsPaintEvents)
{
    CountedWindow window;
    window.setGeometry(60, 60, 300, 200);
    window.show();
    EXPECT_TRUE(runUntil([&] { return window.isExposed() && window.paints > 0; }));
}

} // namespace
