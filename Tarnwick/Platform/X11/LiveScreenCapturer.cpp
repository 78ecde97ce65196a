/*
 * Takes still pictures of displays and windows and sets up live streams of areas. Display pictures
 * run through snapshots() and screenImage() to grabRoot(), which reads the root window; a window
 * is first tried through composited() and falls back to the root's pixels when that gives nothing.
 * Readying and capturing share m_grabber and its pool, so segments readied ahead serve later
 * snapshots. Grab errors that reach the caller pass through mapped(), which tells a refused access
 * from the rest.
 */
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"

#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Platform/X11/CursorDrawing.h"
#include "Tarnwick/Platform/X11/DamageWatch.h"
#include "Tarnwick/Platform/X11/LiveAreaCapture.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"
#include "Tarnwick/Platform/X11/RootAreaSource.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QRegion>

#include <xcb/composite.h>

#include <system_error>

namespace tarnwick {

namespace {

// Empty without a screen, so every area cut to it comes out empty and is refused or skipped.
QRect screenRect(const XcbConnection& x)
{
    return x.screen() ? QRect(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels) : QRect();
}

// A compositing manager keeps every window redirected and its picture current.
bool compositorRunning(const XcbConnection& x)
{
    // A compositing manager owns the selection named after its screen, _NET_WM_CM_S0 for screen 0;
    // no owner means that none runs.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(x.screenNumber());
    const auto owner = x.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(x.get(), x.atom(selection)));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Asks the clients of the window and of every window inside it to draw all of them again,
// as an exposure does. Without a compositor nothing keeps their pictures: a redirected
// window holds what the screen showed, which lacks what they have not drawn yet since
// something (such as our overlay) last covered them. Clearing is ours and so is its time:
// what they draw after it is their whole repaint.
void exposeTree(const XcbConnection& x, xcb_window_t window)
{
    // An unmapped window is skipped with its whole subtree, as nothing inside it can be viewable.
    // An input-only window has no pixels, and clearing one is an X error.
    const auto attributes = x.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x.get(), window));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
        || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return;
    // Width and height 0 reach to the window's right and bottom edges; the 1 asks for the exposure
    // events that make the clients draw.
    xcb_clear_area(x.get(), 1, window, 0, 0, 0, 0);
    const auto tree = x.reply(xcb_query_tree_reply, xcb_query_tree(x.get(), window));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        exposeTree(x, children[i]);
}

} // namespace

LiveScreenCapturer::LiveScreenCapturer(XcbConnection& x)
    : m_x(x), m_grabber(x), m_activity(x)
{
}

LiveScreenCapturer::~LiveScreenCapturer() = default;

QCoro::Task<CaptureResult<QList<DisplaySnapshot>>> LiveScreenCapturer::captureDisplays(QList<DisplayInfo> displays,
                                                                                       bool showsCursor)
{
    // Nothing is awaited in this coroutine: the calling thread is held until the pictures are
    // read.
    auto taken = snapshots(displays, showsCursor);
    // A call that grabbed nothing still does the work it was given.
    m_grabber.runMeanwhile();
    co_return taken;
}

QList<DisplaySnapshot> LiveScreenCapturer::prepareDisplays(const QList<DisplayInfo>& displays)
{
    if (displays.isEmpty())
        return {};
    // Readied now and not in the background, because the snapshots that use the segments follow at
    // once.
    ready(displays, ImageGrabber::Readying::now);
    // A failure is only logged and comes back as an empty list, which the caller cannot tell from
    // having passed no displays.
    auto taken = snapshots(displays, false);
    if (!taken) {
        m_log.warn(QStringLiteral("Displays not prepared: ") + logDescription(taken.error()));
        return {};
    }
    return std::move(taken).value();
}

void LiveScreenCapturer::readyDisplays(const QList<DisplayInfo>& displays)
{
    ready(displays, ImageGrabber::Readying::inBackground);
}

void LiveScreenCapturer::restDisplays()
{
    m_grabber.pool().rest();
}

void LiveScreenCapturer::whileNextSnapshotsAreRead(std::function<void()> work)
{
    // The first grab takes the work, and grabs for windows go through the same grabber;
    // captureDisplays() runs what is still left at its end.
    m_grabber.setMeanwhile(std::move(work));
}

// Only prepares: captures do not depend on it, so a missing screen or an unreadable format is
// logged and nothing else happens.
void LiveScreenCapturer::ready(const QList<DisplayInfo>& displays, ImageGrabber::Readying when)
{
    if (displays.isEmpty())
        return;
    const xcb_screen_t* screen = m_x.screen();
    const auto format = screen ? XcbPixels::format(m_x, screen->root_visual, screen->root_depth) : std::nullopt;
    if (!format) {
        m_log.warn(QStringLiteral("Displays not readied: their pixel format cannot be read"));
        return;
    }
    const ScreenLayout layout = ScreenLayout::current(m_x);
    // Counts the layout's monitors and not the displays given: readying one display of three still
    // keeps three segments.
    m_grabber.pool().keep(layout.monitorList().size());
    QList<QRect> areas;
    for (const DisplayInfo& display : displays) {
        // Cut to the screen: on one 1920 pixels wide, a display that starts at x 1800 leaves an
        // area of 120 columns. A display wholly outside adds none.
        if (const QRect area = layout.rootRect(display).intersected(screenRect(m_x)); !area.isEmpty())
            areas.append(area);
    }
    m_grabber.readyAhead(m_x.root(), areas, *format, when);
}

// All or nothing: the first display that fails ends the run with its error, and the pictures taken
// before it are dropped. One layout serves all displays, so their areas agree with each other even
// if the monitors change on the way.
CaptureResult<QList<DisplaySnapshot>> LiveScreenCapturer::snapshots(const QList<DisplayInfo>& displays,
                                                                    bool showsCursor)
{
    if (displays.isEmpty())
        return CaptureError::displayNotFound();
    const ScreenLayout layout = ScreenLayout::current(m_x);
    // One segment a monitor waits for the next selection.
    m_grabber.pool().keep(layout.monitorList().size());
    std::optional<CursorDrawing::Cursor> cursor;
    if (showsCursor) {
        cursor = CursorDrawing::current(m_x);
        // Typing hides the pointer's relevance: no cursor in pictures taken by a key press.
        if (m_activity.typedSinceMouseMoved())
            cursor.reset();
    }
    QList<DisplaySnapshot> result;
    result.reserve(displays.size());
    for (const DisplayInfo& display : displays) {
        auto shot = screenImage(display, layout);
        if (!shot)
            return shot.error();
        // Only the picture is moved out; the shot's area is still needed to place the cursor.
        QImage image = std::move(shot.value().image);
        if (cursor) {
            // Placed by the area that was really read, which filterImage() may have taken from the
            // monitor and not from the caller's display. When drawn() gives nothing the picture
            // stays as it is.
            if (auto drawn = CursorDrawing::drawn(image, shot->area, *cursor))
                image = std::move(*drawn);
        }
        result.append(DisplaySnapshot{display, std::move(image)});
    }
    return result;
}

// Reads the area the layout gives for the display, and on failure the monitor found by its id. A
// refused access ends it at once, since the second try would read the same root window.
CaptureResult<LiveScreenCapturer::Shot> LiveScreenCapturer::screenImage(const DisplayInfo& display,
                                                                       const ScreenLayout& layout)
{
    const QRect area = layout.rootRect(display);
    auto grabbed = grabRoot(area);
    if (!grabbed) {
        const CaptureError error = mapped(grabbed.error());
        if (error.kind() == CaptureError::Kind::permissionDenied)
            return error;
        m_log.error(QStringLiteral("Rect capture failed, using a display filter: ") + AppLog::describe(grabbed.error()),
                    kestrin::ReportPolicy::always);
        return filterImage(display, layout);
    }
    QImage image = std::move(grabbed).value();
    const int width = display.pixelWidth();
    const int height = display.pixelHeight();
    // Callers count on pixelWidth() by pixelHeight() pixels, so a grab of another size is
    // stretched to fit. The mismatch is logged once per launch, as it may come back with every
    // capture.
    if (image.width() != width || image.height() != height) {
        m_log.error(QStringLiteral("Display %1 came as %2\u00d7%3 instead of %4\u00d7%5: redrawn")
                        .arg(display.id).arg(image.width()).arg(image.height()).arg(width).arg(height),
                    kestrin::ReportPolicy::oncePerLaunch);
        image = fitted(image, width, height);
    }
    return Shot{std::move(image), area};
}

CaptureResult<LiveScreenCapturer::Shot> LiveScreenCapturer::filterImage(const DisplayInfo& display,
                                                                       const ScreenLayout& layout)
{
    // The monitor itself, wherever the caller believed it to be.
    const auto monitor = layout.monitor(display.id);
    if (!monitor) {
        m_log.error(QStringLiteral("Display %1 not found in shareable content").arg(display.id),
                    kestrin::ReportPolicy::always);
        return CaptureError::displayNotFound();
    }
    // There is no further fallback: an error here fails the display, and with it the whole
    // snapshots() call.
    auto grabbed = grabRoot(monitor->rootRect);
    if (!grabbed)
        return mapped(grabbed.error());
    return Shot{std::move(grabbed).value(), monitor->rootRect};
}

// Returns the platform's own error, unmapped, so that screenImage() can log it in full before
// callers turn it into a CaptureError.
Result<QImage, kestrin::PlatformError> LiveScreenCapturer::grabRoot(const QRect& rect)
{
    const xcb_screen_t* screen = m_x.screen();
    const auto format = screen ? XcbPixels::format(m_x, screen->root_visual, screen->root_depth) : std::nullopt;
    // Without a format, an error of the connection itself is the better explanation and goes
    // first; not_supported stands in when there is none.
    if (!format)
        return m_x.connectionError().value_or(kestrin::PlatformError::from(std::make_error_code(std::errc::not_supported)));
    return m_grabber.grab(m_x.root(), rect, *format);
}

QCoro::Task<CaptureResult<WindowCapture>> LiveScreenCapturer::captureWindow(quint32 windowID)
{
    // The picture is of the outermost window, with the window manager's frame, but the window
    // asked for must be viewable; that implies that its ancestors are mapped too.
    const auto top = topLevel(m_x, windowID);
    const auto outer = top ? outerRect(m_x, *top) : std::nullopt;
    if (!outer || !viewable(m_x, windowID))
        co_return CaptureError::windowNotFound();
    // A window lying over two monitors gets a single scale, the one at its centre.
    const double scale = ScreenLayout::current(m_x).scaleAt(QRectF(*outer).center());
    if (m_x.has(XcbExtension::composite)) {
        if (auto image = co_await composited(*top, *outer))
            co_return WindowCapture{std::move(*image), scale};
        // composited() may have waited up to settleLimit, long enough for the window to close or
        // be hidden. The root would then show what lies behind it, so it is asked again.
        if (!viewable(m_x, windowID))
            co_return CaptureError::windowNotFound();
    }
    // Without its own picture, what the screen shows of it.
    const QRect visible = outer->intersected(screenRect(m_x));
    // The root has no pixels beyond the screen: a window partly outside gives a smaller picture
    // here, one wholly outside gives none.
    if (visible.isEmpty())
        co_return CaptureError::windowNotFound();
    auto grabbed = grabRoot(visible);
    if (!grabbed)
        co_return mapped(grabbed.error());
    co_return WindowCapture{std::move(grabbed).value(), scale};
}

QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> LiveScreenCapturer::ownPanelsAside(QList<GlobalRect> areas)
{
    // Kept in a named task, as in composited(), so that no temporary sits inside the co_await.
    auto settingAside = OwnWindowsAside::setAside(m_x, std::move(areas));
    co_return co_await settingAside;
}

QCoro::Task<bool> LiveScreenCapturer::ownWindowsGone(QList<quint32> windows, GlobalRect area, DisplayInfo display)
{
    const auto root = areaRootRect(area, display, ScreenLayout::current(m_x));
    // An area without a whole pixel has nothing to wait for and counts as gone.
    if (!root)
        co_return true;
    auto going = OwnWindowsAside::gone(m_x, QList<xcb_window_t>(windows.begin(), windows.end()), *root);
    co_return co_await going;
}

CaptureResult<std::unique_ptr<AreaCapturing>> LiveScreenCapturer::areaCapture(const GlobalRect& rect,
                                                                              const DisplayInfo& display)
{
    const auto root = areaRootRect(rect, display, ScreenLayout::current(m_x));
    // The whole area must lie on the screen: one that reaches a single pixel past the edge is
    // refused, not cut.
    if (!root || !root->intersected(screenRect(m_x)).contains(*root))
        return CaptureError::displayNotFound();
    // The stream opens its source later and may outlive this object, so the lambda holds the
    // connection and the rect instead of this. The connection itself must outlive the stream.
    XcbConnection& x = m_x;
    const QRect area = *root;
    return std::unique_ptr<AreaCapturing>(std::make_unique<LiveAreaCapture>(
        [&x, area](AreaFrames& frames) { return RootAreaSource::open(x, area, frames); }));
}

std::optional<QRect> LiveScreenCapturer::areaRootRect(const GlobalRect& rect, const DisplayInfo& display,
                                                      const ScreenLayout& layout)
{
    const auto pixels = CoordinateSpace::pixelRect(rect, display);
    if (!pixels || pixels->isEmpty())
        return std::nullopt;
    const QRect displayRoot = layout.rootRect(display);
    // pixels counts from the display's own corner: with the display at 1920,0 on the root and
    // pixels at 100,50, the area starts at 2020,50.
    return QRect(displayRoot.x() + pixels->x, displayRoot.y() + pixels->y, pixels->width, pixels->height);
}

// Redirects the window, so that the server keeps its contents in a pixmap of its own, then names
// that pixmap and grabs it. Nothing comes back when any of these steps fails. After the redirect
// every path must reach the unredirect at the end; a co_return in between would leave the window
// redirected.
QCoro::Task<std::optional<QImage>> LiveScreenCapturer::composited(xcb_window_t topLevel, QRect outer)
{
    xcb_connection_t* c = m_x.get();
    const bool keptCurrent = compositorRunning(m_x);
    // Several clients may hold an automatic redirection of the same window, so this also works
    // beside a compositor.
    if (m_x.check(xcb_composite_redirect_window_checked(c, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC)))
        co_return std::nullopt;
    if (!keptCurrent) {
        // The watch has to stand before the repaint is asked for, or drawing that follows at once
        // would be missed.
        DamageWatch damage(m_x, topLevel);
        exposeTree(m_x, topLevel);
        // The server's own clearing is reported by the time this is answered: what comes
        // after it is the clients' drawing. One that drew sooner, both exposures at once,
        // draws nothing more and the limit ends the wait.
        m_x.reply(xcb_get_input_focus_reply, xcb_get_input_focus(c));
        // Hands on the events that came in with the reply, so that the clearing's damage has
        // reached the watch before forget() drops it. Damage seen from then on is the clients'
        // own.
        m_x.dispatchEvents();
        damage.forget(QRect(QPoint(), outer.size()));
        // Made apart from the co_await: g++ 12 can destroy a temporary inside it twice.
        auto settling = damage.settled(QRegion(), quietTime, settleLimit, [&damage] { return !damage.damaged().isEmpty(); });
        // Quiet counts only once something was drawn; otherwise the silence before a slow client's
        // first drawing would pass for the end of it.
        co_await std::move(settling);
    }
    std::optional<QImage> image;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // Named after the wait, since a resized window gets a new pixmap while an older name stays
    // with the old one. A window unmapped meanwhile has none to name, which leaves the image
    // empty.
    if (!m_x.check(xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap))) {
        // Both requests go out before either reply is read. Visual and depth are the window's own,
        // as they can differ from the root's, for example in a 32-bit window with alpha.
        const auto attributesCookie = xcb_get_window_attributes(c, topLevel);
        const auto geometryCookie = xcb_get_geometry(c, topLevel);
        const auto attributes = m_x.reply(xcb_get_window_attributes_reply, attributesCookie);
        const auto geometry = m_x.reply(xcb_get_geometry_reply, geometryCookie);
        const auto format = attributes && geometry ? XcbPixels::format(m_x, attributes->visual, geometry->depth)
                                                   : std::nullopt;
        if (format) {
            // The pixmap begins at the outer corner of the border, so the rect starts at 0,0 and
            // has the outer size.
            auto grabbed = m_grabber.grab(pixmap, QRect(QPoint(), outer.size()), *format);
            if (grabbed)
                image = std::move(grabbed).value();
        }
        xcb_free_pixmap(c, pixmap);
    }
    xcb_composite_unredirect_window(c, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // No reply is awaited after the unredirect, so without the flush it could stay in the output
    // buffer.
    m_x.flush();
    co_return image;
}

bool LiveScreenCapturer::viewable(const XcbConnection& x, xcb_window_t window)
{
    const auto attributes = x.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x.get(), window));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<QRect> LiveScreenCapturer::outerRect(const XcbConnection& x, xcb_window_t window)
{
    const auto geometry = x.reply(xcb_get_geometry_reply, xcb_get_geometry(x.get(), window));
    const auto position = x.reply(xcb_translate_coordinates_reply,
                                  xcb_translate_coordinates(x.get(), window, x.root(), 0, 0));
    if (!geometry || !position)
        return std::nullopt;
    // The translated 0,0 lies inside the border, and X's width and height leave the border out:
    // with a border of 2, a 100×50 window at 10,10 gives 8,8 and 104×54.
    const int border = geometry->border_width;
    return QRect(position->dst_x - border, position->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

std::optional<xcb_window_t> LiveScreenCapturer::topLevel(const XcbConnection& x, xcb_window_t window)
{
    // Climbs one parent a round trip while the tree may change under it; the bound ends the climb,
    // and a window nested deeper gives nothing.
    for (int depth = 0; depth < 64; ++depth) {
        const auto tree = x.reply(xcb_query_tree_reply, xcb_query_tree(x.get(), window));
        if (!tree)
            return std::nullopt;
        // A parent of none means that the root itself was asked for, and it is returned as it is.
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

CaptureError LiveScreenCapturer::mapped(const kestrin::PlatformError& error)
{
    // A code has meaning only within its domain: the same number from a system error is no refused
    // access.
    if (error.domain == QLatin1String("X11") && error.code == XError::badAccess)
        return CaptureError::permissionDenied();
    return CaptureError::captureFailed(AppLog::describe(error));
}

QImage LiveScreenCapturer::fitted(const QImage& image, int width, int height)
{
    if (image.width() == width && image.height() == height)
        return image;
    // When resizing fails the picture comes back in its old size, so callers cannot take the new
    // one for granted.
    return ImageProcessing::resize(image, width, height).value_or(image);
}

} // namespace tarnwick
