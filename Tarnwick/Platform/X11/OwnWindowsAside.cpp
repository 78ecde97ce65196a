#include "Tarnwick/Platform/X11/OwnWindowsAside.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "KestrinKit/KestrinSystem/X11Session.h"
#include "Tarnwick/Platform/X11/DamageWatch.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <QCoro/QCoroTimer>

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick {

namespace {

// The window manager's frames of the panels that the screen shows now, and where they stand.
struct Shown {
    std::vector<xcb_window_t> frames;
    std::map<xcb_window_t, QRegion> places;  // root pixels
    QRegion region;
};

// A window's bounding shape (the whole window when it has none) in root pixels.
std::optional<QRegion> boundingShape(const XcbConnection& x, xcb_window_t window)
{
    const auto shapeCookie = xcb_shape_get_rectangles(x.get(), window, XCB_SHAPE_SK_BOUNDING);
    const auto placeCookie = xcb_translate_coordinates(x.get(), window, x.root(), 0, 0);
    const auto shape = x.reply(xcb_shape_get_rectangles_reply, shapeCookie);
    const auto place = x.reply(xcb_translate_coordinates_reply, placeCookie);
    if (!shape || !place)
        return std::nullopt;
    QRegion region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region.translated(place->dst_x, place->dst_y);
}

// Where a panel's frame stands on the screen: a shaped panel (the recording's frame around its
// area) covers only its shape, and what is drawn in its holes is no repaint of what it covered.
QRegion placeOf(const XcbConnection& x, xcb_window_t frame, xcb_window_t client, const QRect& outer)
{
    QRegion place(outer);
    if (!x.has(XcbExtension::shape))
        return place;
    if (const auto framed = boundingShape(x, frame))
        place &= *framed;
    // A window manager need not shape its frame after its client.
    const auto clientRect = LiveScreenCapturer::outerRect(x, client);
    const auto clientShape = boundingShape(x, client);
    if (clientRect && clientShape)
        place -= QRegion(*clientRect) - *clientShape;
    return place;
}

Shown shownFrames(const XcbConnection& x, const QList<kestrin::FloatingPanel*>& panels)
{
    Shown shown;
    for (const kestrin::FloatingPanel* panel : panels) {
        if (!panel->windowHandle())
            continue;
        const auto client = xcb_window_t(panel->winId());
        const auto frame = LiveScreenCapturer::topLevel(x, client);
        if (!frame || !LiveScreenCapturer::viewable(x, *frame))
            continue;
        if (const auto outer = LiveScreenCapturer::outerRect(x, *frame)) {
            const QRegion place = placeOf(x, *frame, client, *outer);
            shown.frames.push_back(*frame);
            shown.places[*frame] = place;
            shown.region += place;
        }
    }
    if (x.screen())
        shown.region &= QRect(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);
    return shown;
}

// What the server draws itself when each frame goes, in root pixels: where no other window lies
// below a frame the root's background shows, painted as the frame is unmapped with no damage
// reported, and where a window lies above it nothing changes. Only what the windows below show
// there waits for their clients to repaint it (damage tells). The root's children come
// bottom to top; their requests go out together.
std::map<xcb_window_t, QRegion> drawnByTheServer(const XcbConnection& x, const Shown& shown)
{
    std::map<xcb_window_t, QRegion> drawn;
    const XcbReply<xcb_query_tree_reply_t> tree = x.reply(xcb_query_tree_reply, xcb_query_tree(x.get(), x.root()));
    if (!tree)
        return drawn;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(x.get(), children[i]));
        geometries.push_back(xcb_get_geometry(x.get(), children[i]));
    }
    QRegion below;  // drawn by other clients, up to the window in hand
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> state(
            xcb_get_window_attributes_reply(x.get(), attributes[size_t(i)], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), geometries[size_t(i)], nullptr));
        if (const auto ours = shown.places.find(children[i]); ours != shown.places.end()) {
            drawn[children[i]] = ours->second - below;
            continue;
        }
        if (!state || !geometry || state->map_state != XCB_MAP_STATE_VIEWABLE
            || state->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        below += QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                       geometry->height + 2 * geometry->border_width);
    }
    return drawn;
}

// An event handler for as long as it lives.
class EventHandling {
public:
    EventHandling(XcbConnection& x, XcbConnection::EventHandler handler)
        : m_x(x), m_id(x.addEventHandler(std::move(handler)))
    {
    }
    ~EventHandling() { m_x.removeEventHandler(m_id); }
    EventHandling(const EventHandling&) = delete;
    EventHandling& operator=(const EventHandling&) = delete;

private:
    XcbConnection& m_x;
    int m_id;
};

} // namespace

QRect OwnWindowsAside::screenRect(const GlobalRect& rect)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    const int left = int(std::floor(rect.minX())), top = int(std::floor(rect.minY()));
    return QRect(left + origin.x(), top + origin.y(), int(std::ceil(rect.maxX())) - left,
                 int(std::ceil(rect.maxY())) - top);
}

QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> OwnWindowsAside::setAside(XcbConnection& x,
                                                                             QList<GlobalRect> areas,
                                                                             std::chrono::milliseconds limit)
{
    QList<QRect> screenAreas;
    for (const GlobalRect& area : areas)
        screenAreas.append(screenRect(area));
    const Shown shown = shownFrames(x, kestrin::PanelsAside::meeting(screenAreas));
    if (shown.frames.empty())
        co_return std::make_unique<kestrin::PanelsAside>(screenAreas);
    QElapsedTimer clock;
    clock.start();
    // Watching starts before the windows go: the first repaints may follow at once.
    DamageWatch damage(x, x.root(), shown.region);
    // A panel's own repaints before it went are no repaint of what it covered: its area
    // counts as drawn by damage after its unmap, which the server reports in order with it.
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const xcb_window_t frame : shown.frames)
        xcb_change_window_attributes(x.get(), frame, XCB_CW_EVENT_MASK, &structure);
    const std::map<xcb_window_t, QRegion> drawnAtUnmap = drawnByTheServer(x, shown);
    // Only a frame's first notice counts: one unmapped and then destroyed, or withdrawn (Qt
    // tells the root with a notice of its own), may have had what it covered drawn again in
    // between, which a second forgetting would lose.
    std::set<xcb_window_t> noticed;
    const EventHandling unmaps(x, [&places = shown.places, &drawnAtUnmap, &damage, &noticed](const xcb_generic_event_t& event) {
        if (event.response_type & 0x80)
            return;  // sent by a client, not the server's own
        const uint8_t type = event.response_type & 0x7f;
        xcb_window_t window = XCB_WINDOW_NONE;
        if (type == XCB_UNMAP_NOTIFY)
            window = reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
        else if (type == XCB_DESTROY_NOTIFY)
            window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        if (const auto found = places.find(window); found != places.end() && noticed.insert(window).second) {
            damage.forget(found->second);
            if (const auto drawn = drawnAtUnmap.find(window); drawn != drawnAtUnmap.end())
                damage.drawnNow(drawn->second);
        }
    });
    x.flush();
    auto aside = std::make_unique<kestrin::PanelsAside>(screenAreas);
    // The unmaps leave through Qt's own connection.
    if (xcb_connection_t* qt = kestrin::X11Session::connection())
        xcb_flush(qt);
    const auto gone = [&x, frames = shown.frames] {
        return std::none_of(frames.begin(), frames.end(),
                            [&x](xcb_window_t frame) { return LiveScreenCapturer::viewable(x, frame); });
    };
    auto settling = damage.settled(shown.region, quietTime, limit, gone);
    const bool settled = co_await settling;
    AppLog{LogCategory::perf}.info(QStringLiteral("Own windows set aside: %1 in %2 ms%3")
                                       .arg(shown.frames.size())
                                       .arg(clock.elapsed())
                                       .arg(settled ? QString() : QStringLiteral(", the screen below did not settle")));
    co_return aside;
}

QCoro::Task<bool> OwnWindowsAside::gone(XcbConnection& x, QList<xcb_window_t> windows, QRect area)
{
    using namespace std::chrono_literals;
    // Watching starts before the windows are looked at: what is drawn once they leave counts.
    DamageWatch damage(x, x.root(), area);
    x.flush();
    if (xcb_connection_t* qt = kestrin::X11Session::connection())
        xcb_flush(qt);
    const auto shown = [&x, &windows] {
        return std::any_of(windows.begin(), windows.end(),
                           [&x](xcb_window_t window) { return LiveScreenCapturer::viewable(x, window); });
    };
    while (shown() && damage.elapsed() < goneLimit)
        co_await QCoro::sleepFor(5ms);
    // The quiet counts from their leaving: a compositor may not have drawn anything yet.
    damage.drawnNow(area);
    auto settling = damage.settled(QRegion(), goneQuietTime, goneLimit);
    const bool settled = co_await settling;
    AppLog{LogCategory::perf}.info(QStringLiteral("Own windows gone: %1 ms%2")
                                       .arg(damage.elapsed().count())
                                       .arg(settled ? QString() : QStringLiteral(", the screen did not settle")));
    co_return settled;
}

} // namespace tarnwick
