/*
 * Lists the windows that can be picked, names the application in front and gives a window's frame.
 * All three go through facts(), which sends the requests for every window before it reads a reply;
 * parse() then works out frame, layer and opacity from those facts and a layout. Anything a window
 * does not tell stays unset in its facts, and the defaults are filled in only by parse().
 */
#include "Tarnwick/Platform/X11/LiveWindowLister.h"

#include "KestrinKit/KestrinSystem/WindowTypes.h"
#include "Tarnwick/Core/Geometry/WindowPicking.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <vector>

namespace tarnwick {

namespace {

// Resolved once for each facts() call and shared by all its windows, not looked up again for each
// one.
struct Atoms {
    explicit Atoms(const XcbConnection& x)
        : pid(x.atom("_NET_WM_PID")), name(x.atom("_NET_WM_NAME")), utf8(x.atom("UTF8_STRING")),
          extents(x.atom("_NET_FRAME_EXTENTS")), type(x.atom("_NET_WM_WINDOW_TYPE")), state(x.atom("_NET_WM_STATE")),
          hidden(x.atom("_NET_WM_STATE_HIDDEN")), opacity(x.atom("_NET_WM_WINDOW_OPACITY"))
    {
        for (const auto& [typeName, layer] : kestrin::WindowTypes::layers())
            types.push_back({x.atom(typeName), typeName});
    }

    xcb_atom_t pid, name, utf8, extents, type, state, hidden, opacity;
    // The names are borrowed pointers, not copies: the strings behind WindowTypes::layers() must
    // live longer than this.
    std::vector<std::pair<xcb_atom_t, const char*>> types;
};

// One window's questions still under way. Each cookie has to be redeemed exactly once, which
// collect() does.
struct Requests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t pid, wmClass, netName, wmName, extents, type, state, opacity;
};

xcb_get_property_cookie_t property(const XcbConnection& x, xcb_window_t window, xcb_atom_t atom)
{
    // The 0 leaves the property in place. The length counts units of 4 bytes, so at most 16384
    // bytes come back and a longer value is cut.
    return xcb_get_property(x.get(), 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

Requests request(const XcbConnection& x, xcb_window_t window, const Atoms& atoms)
{
    // Filled by position, in the order of the fields of Requests: the eight property cookies share
    // one type, so a swap would compile and mix up the answers.
    return {xcb_get_window_attributes(x.get(), window),
            xcb_get_geometry(x.get(), window),
            xcb_translate_coordinates(x.get(), window, x.root(), 0, 0),
            property(x, window, atoms.pid),
            property(x, window, XCB_ATOM_WM_CLASS),
            property(x, window, atoms.name),
            property(x, window, XCB_ATOM_WM_NAME),
            property(x, window, atoms.extents),
            property(x, window, atoms.type),
            property(x, window, atoms.state),
            property(x, window, atoms.opacity)};
}

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

PropertyReply answer(const XcbConnection& x, xcb_get_property_cookie_t cookie)
{
    PropertyReply reply = x.reply(xcb_get_property_reply, cookie);
    // A property that is not set still gets a reply, with no type. Made null here, it looks to
    // callers just like a failed request.
    if (reply && reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

QList<quint32> cardinals(const PropertyReply& reply)
{
    // Clients choose the format of their properties, so anything but 32-bit items is refused and
    // not misread as numbers.
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 numbers.
    return QList<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

QByteArray bytes(const PropertyReply& reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<QString> text(const PropertyReply& reply, xcb_atom_t utf8)
{
    // Nothing means unset or not text. A property set to empty text gives an empty string instead,
    // so in collect() an empty _NET_WM_NAME still wins over WM_NAME.
    if (!reply || reply->format != 8)
        return std::nullopt;
    const QByteArray raw = bytes(reply);
    return reply->type == utf8 ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

// WM_CLASS is "instance\0class\0": the class names the application.
std::optional<QString> applicationClass(const PropertyReply& reply)
{
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part, and the second is taken. A
    // missing reply gives no bytes, which the checks for empty parts catch.
    const QList<QByteArray> parts = bytes(reply).split('\0');
    if (parts.size() >= 2 && !parts[1].isEmpty())
        return QString::fromLocal8Bit(parts[1]);
    if (!parts.isEmpty() && !parts[0].isEmpty())
        return QString::fromLocal8Bit(parts[0]);
    return std::nullopt;
}

std::optional<QString> processName(qint32 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // The pid is what the client wrote into its property; as a qint32 a value above 2147483647 has
    // turned negative. A process that has ended has no file to open.
    if (pid <= 0 || !comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends the name with a newline, which trimmed() takes off, and cuts long names to
    // 15 bytes.
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

// Redeems every cookie of the window without returning early, even when the first replies show
// that it is gone.
LiveWindowLister::Facts collect(const XcbConnection& x, quint32 window, const Requests& r, const Atoms& atoms)
{
    LiveWindowLister::Facts facts;
    facts.id = window;
    const auto attributes = x.reply(xcb_get_window_attributes_reply, r.attributes);
    const auto geometry = x.reply(xcb_get_geometry_reply, r.geometry);
    const auto position = x.reply(xcb_translate_coordinates_reply, r.position);
    // Both are needed for a rect: a window destroyed since it was listed leaves it unset, and
    // parse() then drops the window.
    if (geometry && position)
        facts.clientRect = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
    if (const auto values = cardinals(answer(x, r.pid)); !values.isEmpty())
        facts.pid = qint32(values.first());
    facts.appName = applicationClass(answer(x, r.wmClass));
    // Both replies are taken: one left unread would stay in xcb's queue for good.
    const auto netName = text(answer(x, r.netName), atoms.utf8);
    const auto wmName = text(answer(x, r.wmName), atoms.utf8);
    facts.title = netName ? netName : wmName;
    // With fewer than four numbers the extents stay unset and the frame is the client's rect
    // alone.
    if (const auto values = cardinals(answer(x, r.extents)); values.size() >= 4)
        facts.frameExtents = std::array<quint32, 4>{values[0], values[1], values[2], values[3]};
    // Keeps the client's order, in which the preferred type comes first; types that WindowTypes
    // does not know are left out.
    for (const quint32 type : cardinals(answer(x, r.type))) {
        for (const auto& [atom, typeName] : atoms.types) {
            if (atom == type)
                facts.types.append(QByteArray(typeName));
        }
    }
    const bool hidden = cardinals(answer(x, r.state)).contains(atoms.hidden);
    // 0xffffffff is fully opaque; 0x7fffffff gives about 0.5.
    if (const auto values = cardinals(answer(x, r.opacity)); !values.isEmpty())
        facts.opacity = values.first() / double(0xffffffffu);
    // Viewable alone is not enough: a window manager may keep a minimized window mapped and mark
    // it only with the hidden state.
    facts.onScreen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden;
    return facts;
}

} // namespace

QList<LiveWindowLister::Facts> LiveWindowLister::facts(const QList<quint32>& windows) const
{
    const Atoms atoms(m_x);
    // Every request first, then every reply: one round trip for the whole list.
    std::vector<Requests> requests;
    requests.reserve(size_t(windows.size()));
    for (const quint32 window : windows)
        requests.push_back(request(m_x, window, atoms));
    // One entry for each id, in the order given and also for windows that are gone; the callers
    // that ask for a single window rely on this when they take first().
    QList<Facts> result;
    result.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i)
        result.append(collect(m_x, windows[i], requests[size_t(i)], atoms));
    return result;
}

QList<WindowInfo> LiveWindowLister::capturableWindows() const
{
    // Set by the window manager; without one the list is empty and so is the result.
    const auto stacking = answer(m_x, property(m_x, m_x.root(), m_x.atom("_NET_CLIENT_LIST_STACKING")));
    QList<quint32> windows = cardinals(stacking);
    // The list runs bottom to top.
    std::reverse(windows.begin(), windows.end());
    const ScreenLayout layout = ScreenLayout::current(m_x);
    QList<RawWindow> raw;
    for (const Facts& window : facts(windows)) {
        if (!window.onScreen)
            continue;
        if (auto parsed = parse(window, layout))
            raw.append(*parsed);
    }
    return WindowPicking::capturable(raw, qint32(QCoreApplication::applicationPid()));
}

std::optional<QString> LiveWindowLister::frontmostAppName() const
{
    const auto active = cardinals(answer(m_x, property(m_x, m_x.root(), m_x.atom("_NET_ACTIVE_WINDOW"))));
    if (active.isEmpty() || active.first() == XCB_WINDOW_NONE)
        return std::nullopt;
    const Facts window = facts({active.first()}).first();
    if (window.appName && !window.appName->isEmpty())
        return window.appName;
    // The process name is asked for only when WM_CLASS gave no name.
    return window.pid ? processName(*window.pid) : std::nullopt;
}

std::optional<GlobalRect> LiveWindowLister::frame(quint32 of) const
{
    // Does not look at onScreen, unlike capturableWindows(): a hidden window still has a frame.
    const auto parsed = parse(facts({of}).first(), ScreenLayout::current(m_x));
    return parsed ? std::optional(parsed->info.frame) : std::nullopt;
}

std::optional<RawWindow> LiveWindowLister::parse(const Facts& facts, const ScreenLayout& layout)
{
    if (!facts.clientRect)
        return std::nullopt;
    // Root coordinates are 16-bit: larger extents are nonsense and must not overflow.
    std::array<int, 4> extents{};
    if (facts.frameExtents) {
        for (size_t i = 0; i < extents.size(); ++i)
            extents[i] = int(std::min<quint32>((*facts.frameExtents)[i], 0xffff));
    }
    // In the order left, right, top, bottom. A client of 800×600 at 100,130 with extents 4, 4, 30,
    // 4 gives an outer rect of 808×634 at 96,100.
    const auto [left, right, top, bottom] = extents;
    const QRect& client = *facts.clientRect;
    const QRect outer(client.x() - left, client.y() - top, client.width() + left + right, client.height() + top + bottom);
    RawWindow window;
    window.info = WindowInfo{facts.id, layout.toGlobal(outer), facts.pid.value_or(0), facts.appName.value_or(QString()),
                             facts.title.value_or(QString())};
    window.layer = layer(facts.types);
    // A window that sets no opacity is opaque.
    window.alpha = facts.opacity.value_or(1.0);
    return window;
}

int LiveWindowLister::layer(const QList<QByteArray>& types)
{
    return kestrin::WindowTypes::layer(types);
}

} // namespace tarnwick
