/*
 * Reads the monitors of an X screen and converts between root pixels and global points. monitors()
 * takes the list from RandR, or else the whole screen as one monitor, and gives each a scale from
 * Qt or from the Xft.dpi resource; the constructor then puts the primary first. Global space
 * starts at the primary's top left corner: a monitor's offset stays in root pixels, while
 * distances inside it are divided by its own scale. The conversions therefore pick a monitor first
 * and work from its corner. A layout does not follow later changes; current() reads a new one.
 */
#include "Tarnwick/Platform/X11/ScreenLayout.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/randr.h>

#include "Tarnwick/Core/Geometry/PixelRect.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

// Half-open and without rounding, so monitors side by side never both hold a point: with one 1920
// wide at x 0, 1919.5 is its own and 1920 its neighbour's.
bool holds(const QRect& rect, QPointF p)
{
    return p.x() >= rect.left() && p.x() < rect.left() + rect.width() && p.y() >= rect.top()
        && p.y() < rect.top() + rect.height();
}

QByteArray resources(const XcbConnection& x)
{
    // The length counts 32-bit units, so at most 256 KiB are read and anything longer is cut off.
    const auto answer = x.reply(xcb_get_property_reply, xcb_get_property(x.get(), 0, x.root(), XCB_ATOM_RESOURCE_MANAGER,
                                                                      XCB_ATOM_STRING, 0, 1u << 16));
    if (!answer)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                      xcb_get_property_value_length(answer.get()));
}

// Qt knows the screens of its own display only.
std::optional<double> qtScale(const XcbConnection& x, const QString& name)
{
    if (!x.isApplicationDisplay() || name.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen->devicePixelRatio();
    }
    return std::nullopt;
}

QList<Monitor> randrMonitors(const XcbConnection& x)
{
    QList<Monitor> result;
    if (!x.has(XcbExtension::randr))
        return result;
    // The final 1 asks for active monitors only.
    const auto answer = x.reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x.get(), x.root(), 1));
    if (!answer)
        return result;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(answer.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        Monitor monitor;
        // A monitor without outputs is known by its name atom instead.
        monitor.id = info.nOutput > 0 ? xcb_randr_monitor_info_outputs(&info)[0] : info.name;
        monitor.rootRect = QRect(info.x, info.y, info.width, info.height);
        monitor.primary = info.primary != 0;
        result.append(monitor);
        // The name requests go out together and are answered in the loop below, which saves a
        // round trip per monitor. `names` must keep the same order as `result`.
        names.push_back(xcb_get_atom_name(x.get(), info.name));
    }
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (const auto name = x.reply(xcb_get_atom_name_reply, names[size_t(i)]))
            result[i].name = QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    return result;
}

} // namespace

ScreenLayout::ScreenLayout(QList<Monitor> monitors)
    : m_monitors(std::move(monitors))
{
    // Moving keeps the order of the others: A, B (primary), C becomes B, A, C. With none marked
    // primary, the first one given serves as primary().
    for (qsizetype i = 0; i < m_monitors.size(); ++i) {
        if (m_monitors[i].primary) {
            m_monitors.move(i, 0);
            break;
        }
    }
}

ScreenLayout ScreenLayout::current(const XcbConnection& x)
{
    return ScreenLayout(monitors(x));
}

QList<Monitor> ScreenLayout::monitors(const XcbConnection& x)
{
    QList<Monitor> result = randrMonitors(x);
    // Also reached when RandR is there but its request failed or listed nothing.
    if (result.isEmpty() && x.screen()) {
        Monitor whole;
        whole.id = x.root();
        whole.rootRect = QRect(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);
        whole.primary = true;
        result.append(whole);
    }
    std::optional<double> fromResources;
    // Kept apart from fromResources, so that a missing Xft.dpi is not asked for again at the next
    // monitor.
    bool resourcesRead = false;
    for (Monitor& monitor : result) {
        if (const auto scale = qtScale(x, monitor.name)) {
            monitor.scale = *scale;
            continue;
        }
        if (!resourcesRead) {
            fromResources = xftScale(resources(x));
            resourcesRead = true;
        }
        monitor.scale = fromResources.value_or(1);
    }
    return result;
}

// 96 dpi is scale 1, so a line "Xft.dpi: 144" gives 1.5. A value that is no positive, finite
// number is passed over and a later line may still count.
std::optional<double> ScreenLayout::xftScale(const QByteArray& resources)
{
    for (const QByteArray& line : resources.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        bool ok = false;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&ok);
        if (ok && dpi > 0 && std::isfinite(dpi))
            return dpi / 96;
    }
    return std::nullopt;
}

QList<DisplayInfo> ScreenLayout::displays() const
{
    QList<DisplayInfo> result;
    result.reserve(m_monitors.size());
    for (const Monitor& monitor : m_monitors)
        result.append(DisplayInfo{monitor.id, frame(monitor), monitor.scale, 0});
    return result;
}

CoordinateSpace ScreenLayout::coordinateSpace() const
{
    const Monitor* first = primary();
    return CoordinateSpace{first ? frame(*first).height() : 0};
}

QPoint ScreenLayout::primaryOrigin() const
{
    const Monitor* first = primary();
    return first ? first->rootRect.topLeft() : QPoint();
}

// Only the size is scaled. With a primary of 3840 pixels at scale 2 and a neighbour at root x
// 3840, the primary spans 0 to 1920 and the neighbour starts at 3840; the points between lie in no
// frame.
GlobalRect ScreenLayout::frame(const Monitor& monitor) const
{
    const QPoint origin = primaryOrigin();
    return GlobalRect(monitor.rootRect.x() - origin.x(), monitor.rootRect.y() - origin.y(),
                      monitor.rootRect.width() / monitor.scale, monitor.rootRect.height() / monitor.scale);
}

const Monitor* ScreenLayout::primary() const
{
    return m_monitors.isEmpty() ? nullptr : &m_monitors.first();
}

const Monitor* ScreenLayout::holding(QPointF rootPixel) const
{
    for (const Monitor& monitor : m_monitors) {
        if (holds(monitor.rootRect, rootPixel))
            return &monitor;
    }
    // Null only when the layout has no monitors.
    return primary();
}

// For a monitor at root x 3840 with scale 2 and the primary at 0, root x 4040 is 200 pixels in and
// becomes 3840 + 100 = 3940. Without a monitor the pixel passes unchanged.
GlobalPoint ScreenLayout::through(const Monitor* monitor, QPointF rootPixel) const
{
    if (!monitor)
        return {rootPixel.x(), rootPixel.y()};
    const GlobalRect f = frame(*monitor);
    return {f.minX() + (rootPixel.x() - monitor->rootRect.x()) / monitor->scale,
            f.minY() + (rootPixel.y() - monitor->rootRect.y()) / monitor->scale};
}

GlobalPoint ScreenLayout::toGlobal(QPointF rootPixel) const
{
    return through(holding(rootPixel), rootPixel);
}

QPointF ScreenLayout::toRoot(GlobalPoint point) const
{
    // A point in no frame is carried on from the primary's corner at the primary's scale, so the
    // result can lie outside its rectangle.
    const Monitor* monitor = primary();
    for (const Monitor& candidate : m_monitors) {
        if (frame(candidate).contains(point)) {
            monitor = &candidate;
            break;
        }
    }
    if (!monitor)
        return {point.x, point.y};
    const GlobalRect f = frame(*monitor);
    return {monitor->rootRect.x() + (point.x - f.minX()) * monitor->scale,
            monitor->rootRect.y() + (point.y - f.minY()) * monitor->scale};
}

GlobalRect ScreenLayout::toGlobal(const QRect& rootRect) const
{
    // The monitor under the centre decides for the whole rectangle, so one that straddles two
    // monitors still gets a single scale for both origin and size.
    const Monitor* monitor = holding(QRectF(rootRect).center());
    const double scale = monitor ? monitor->scale : 1;
    const GlobalPoint origin = through(monitor, QPointF(rootRect.topLeft()));
    return GlobalRect(origin.x, origin.y, rootRect.width() / scale, rootRect.height() / scale);
}

double ScreenLayout::scaleAt(QPointF rootPixel) const
{
    const Monitor* monitor = holding(rootPixel);
    return monitor ? monitor->scale : 1;
}

QPoint ScreenLayout::rootPixel(QPointF rootPoint)
{
    // Flooring puts -0.5 in pixel -1, where a cast would give 0. The bounds are those of the
    // protocol's signed 16-bit coordinates: 40000 ends as 32767.
    const auto coordinate = [](double value) { return std::clamp(saturatedPixel(std::floor(value)), -32768, 32767); };
    return QPoint(coordinate(rootPoint.x()), coordinate(rootPoint.y()));
}

// Undoes frame(): the offset was never scaled, so adding the primary's origin back is enough. The
// display must come from a layout with the same primary origin, or the rectangle is shifted.
QRect ScreenLayout::rootRect(const DisplayInfo& display) const
{
    const QPoint origin = primaryOrigin();
    return QRect(int(std::lround(display.frame.minX())) + origin.x(), int(std::lround(display.frame.minY())) + origin.y(),
                 display.pixelWidth(), display.pixelHeight());
}

std::optional<Monitor> ScreenLayout::monitor(quint32 displayID) const
{
    for (const Monitor& monitor : m_monitors) {
        if (monitor.id == displayID)
            return monitor;
    }
    return std::nullopt;
}

} // namespace tarnwick
