/*
 * Tests how window facts become a listed window, first on hand-made data and then against real
 * windows. The first two tests call the static parse and layer functions with fixed input and need
 * no display. The others share one private X display with openbox running on it: one connection
 * creates windows as another client would, and a second one carries the lister's requests. Because
 * the window manager acts asynchronously, these tests wait for a state to be reached before they
 * ask the lister about it.
 */
#include "Tarnwick/Platform/X11/LiveWindowLister.h"

#include "PrivateDisplay.h"
#include "ScreenPattern.h"
#include "X11TestWindows.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <xcb/xcbext.h>

using namespace tarnwick;
using namespace tarnwick::testing;

TEST(LiveWindowListerTest, ParsingFillsWhatIsMissingWithDefaults)
{
    // One monitor with its corner at 0,0, so the expected frames below use the same numbers as the
    // window rectangles.
    const ScreenLayout layout({Monitor{1, {}, QRect(0, 0, 1920, 1080), true, 1}});
    LiveWindowLister::Facts full;
    full.id = 42;
    full.clientRect = QRect(100, 130, 400, 300);
    // The order is left, right, top, bottom. The frame grows outwards from the client: x 100 - 1 =
    // 99, y 130 - 29 = 101, width 400 + 1 + 1 = 402, height 300 + 29 + 1 = 330.
    full.frameExtents = std::array<quint32, 4>{1, 1, 29, 1};
    full.pid = 77;
    full.appName = QStringLiteral("Gimp");
    full.title = QStringLiteral("Untitled");
    full.types = {"_NET_WM_WINDOW_TYPE_NORMAL"};
    full.opacity = 0.5;

    LiveWindowLister::Facts bare;
    bare.id = 43;
    bare.clientRect = QRect(10, 20, 30, 40);

    LiveWindowLister::Facts gone = full;
    // The rectangle is the one fact taken away here, which shows that parse gives nothing without
    // it, however complete the rest is. The other facts have defaults, as the bare window shows.
    gone.clientRect.reset();

    struct Case {
        const char* name;
        LiveWindowLister::Facts facts;
        std::optional<RawWindow> expected;
    };
    const Case cases[] = {
        {"everything there: the frame takes the extents in",
         full,
         RawWindow{WindowInfo{42, GlobalRect(99, 101, 402, 330), 77, QStringLiteral("Gimp"), QStringLiteral("Untitled")},
                   0, 0.5}},
        {"no pid, class, title, extents, type or opacity",
         bare,
         RawWindow{WindowInfo{43, GlobalRect(10, 20, 30, 40), 0, QString(), QString()}, 0, 1.0}},
        {"a window that is gone", gone, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveWindowLister::parse(c.facts, layout), c.expected) << c.name;

    // Extents beyond any screen must not overflow.
    LiveWindowLister::Facts absurd = bare;
    // Left and right are the largest 32-bit values while top and bottom stay 0, so the width alone
    // is put under strain.
    absurd.frameExtents = std::array<quint32, 4>{0xffffffffu, 0xffffffffu, 0, 0};
    // Both side extents count as 0xffff at most, so the width is 30 + 2 * 65535 = 131100, which
    // still fits an int.
    EXPECT_EQ(LiveWindowLister::parse(absurd, layout)->info.frame.width(), 30 + 2 * 0xffff);
}

// The types are tried in the order the window gives them. An unknown one is passed over, so the
// KDE override followed by a notification gives 101. The first known one settles it even when its
// layer is 0, so normal followed by dock stays at 0. An empty list gives 0 as well.
TEST(LiveWindowListerTest, LayerFollowsTheFirstTypeUnderstood)
{
    const std::pair<QList<QByteArray>, int> cases[] = {
        {{}, 0},
        {{"_NET_WM_WINDOW_TYPE_NORMAL"}, 0},
        {{"_NET_WM_WINDOW_TYPE_DIALOG"}, 0},
        {{"_NET_WM_WINDOW_TYPE_DESKTOP"}, -1},
        {{"_NET_WM_WINDOW_TYPE_DOCK"}, 20},
        {{"_NET_WM_WINDOW_TYPE_TOOLTIP"}, 101},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NOTIFICATION"}, 101},
        {{"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DOCK"}, 0},
    };
    for (const auto& [types, layer] : cases)
        EXPECT_EQ(LiveWindowLister::layer(types), layer) << types.join(' ').constData();
}

// Windows of "other applications" on a display of our own, managed by openbox.
class LiveWindowListerDesktop : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share this display and its window
    // manager. The connections below are opened anew for each test.
    static void SetUpTestSuite() { s_display = new PrivateDisplay({QSize(1920, 1080), true, {}}); }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the connections are opened, and gtest then
        // skips the test body, which would otherwise use null pointers.
        ASSERT_TRUE(s_display->failure().isEmpty()) << s_display->failure().toStdString();
        m_app = std::make_unique<XcbConnection>(s_display->name());
        m_x = std::make_unique<XcbConnection>(s_display->name());
    }

    // Made by another client and managed (framed, listed) by the window manager.
    xcb_window_t managedWindow(const WindowSpec& spec)
    {
        const xcb_window_t window = createWindow(*m_app, spec);
        // Three signs must hold together: the window is in the stacking list, its top-level
        // rectangle is no longer the requested one because a frame now surrounds it, and it is
        // mapped. Any one of them can come true before the others.
        const bool managed = waitUntil([&] {
            const auto attributes = m_app->reply(xcb_get_window_attributes_reply,
                                                 xcb_get_window_attributes(m_app->get(), window));
            return clientStacking(*m_app).contains(window)
                && topLevelRect(*m_app, window) != std::optional<QRect>(spec.rect) && attributes
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        });
        // Has to be EXPECT, since gtest's ASSERT macros return without a value and this method
        // returns the window. A failed wait marks the test as failed but lets it run on.
        EXPECT_TRUE(managed) << "openbox did not manage window " << window;
        return window;
    }

    // Keeps the order of the windows passed in, not that of the ids, so the caller can still check
    // front to back. Windows outside the given ids are dropped.
    QList<WindowInfo> ours(const QList<WindowInfo>& windows, const QList<quint32>& ids)
    {
        QList<WindowInfo> result;
        for (const WindowInfo& window : windows) {
            if (ids.contains(window.id))
                result.append(window);
        }
        return result;
    }

    static inline PrivateDisplay* s_display = nullptr;
    // Creates the test windows and checks their state, separately from the lister's connection.
    std::unique_ptr<XcbConnection> m_app;
    // Handed to the lister. NoReplyIsLeftUnread counts sequence numbers on it, so other requests
    // made here between its two marks would be counted as the lister's.
    std::unique_ptr<XcbConnection> m_x;
};

// Six windows are made and two may come back: ProbeB before ProbeA, as B was opened later and lies
// on top. The other four are each unfit in one way: owned by this process, 8 by 8 pixels in size,
// a dock, or minimised.
TEST_F(LiveWindowListerDesktop, ListsOtherApplicationsFrontToBackWithTheirFrames)
{
    const LiveWindowLister lister(*m_x);
    const xcb_window_t a = managedWindow({QRect(100, 100, 400, 300), 0x0000ff, QByteArray("ProbeA"),
                                          QStringLiteral("Zeichnung – Ä"), 1, std::nullopt});
    const xcb_window_t b = managedWindow({QRect(300, 200, 400, 300), 0x00ff00, QByteArray("ProbeB"),
                                          QStringLiteral("B"), 1, std::nullopt});
    // The probes carry pid 1, which differs from this process, so they pass as another
    // application's windows. This pid marks the window that has to be left out.
    const qint32 ownPid = qint32(QCoreApplication::applicationPid());
    const xcb_window_t own = managedWindow({QRect(800, 100, 300, 200), 0xff0000, QByteArray("Own"),
                                            QStringLiteral("Own"), ownPid, std::nullopt});
    const xcb_window_t tiny = managedWindow({QRect(900, 600, 8, 8), 0xff0000, QByteArray("Tiny"), QStringLiteral("Tiny"),
                                             1, std::nullopt});
    // Not made through managedWindow, which waits for a frame to change the rectangle; a dock gets
    // no such decoration. Its entry in the stacking list is awaited further down instead.
    const xcb_window_t dock = createWindow(*m_app, {QRect(0, 1000, 1920, 80), 0xff0000, QByteArray("Dock"),
                                                    QStringLiteral("Dock"), 1, QByteArray("_NET_WM_WINDOW_TYPE_DOCK")});
    const xcb_window_t minimised = managedWindow({QRect(1200, 100, 300, 200), 0xff0000, QByteArray("Minimised"),
                                                  QStringLiteral("Minimised"), 1, std::nullopt});
    sendToWindowManager(*m_app, minimised, "WM_CHANGE_STATE", {3 /* IconicState */});
    ASSERT_TRUE(waitUntil([&] { return clientStacking(*m_app).contains(dock); }));
    // Minimising is a request to the window manager and takes effect later. Listing before the
    // window is unmapped could still find it on screen.
    ASSERT_TRUE(waitUntil([&] {
        const auto attributes = m_app->reply(xcb_get_window_attributes_reply,
                                             xcb_get_window_attributes(m_app->get(), minimised));
        return attributes && attributes->map_state != XCB_MAP_STATE_VIEWABLE;
    }));

    const QList<WindowInfo> listed = ours(lister.capturableWindows(), {a, b, own, tiny, dock, minimised});
    QStringList names;
    for (const WindowInfo& window : listed)
        names.append(window.appName);
    // Fatal on a mismatch, because the lines below index the first two entries.
    ASSERT_EQ(names, QStringList({QStringLiteral("ProbeB"), QStringLiteral("ProbeA")}))
        << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(listed[0].id, b);
    EXPECT_EQ(listed[1].id, a);
    EXPECT_EQ(listed[1].appName, QStringLiteral("ProbeA"));
    EXPECT_EQ(listed[1].title, QStringLiteral("Zeichnung – Ä"));
    EXPECT_EQ(listed[1].ownerPID, 1);
    // The frame is the window manager's frame window, title bar and borders included.
    for (const WindowInfo& window : listed) {
        const QRect frame = *topLevelRect(*m_app, window.id);
        EXPECT_EQ(window.frame, GlobalRect(frame.x(), frame.y(), frame.width(), frame.height())) << window.id;
    }
    // The client area is 300 high, so a greater height shows that the decoration is counted in.
    EXPECT_GT(listed[1].frame.height(), 300);

    // Our own window is never offered, yet its frame is known.
    const QRect ownFrame = *topLevelRect(*m_app, own);
    EXPECT_EQ(lister.frame(own), GlobalRect(ownFrame.x(), ownFrame.y(), ownFrame.width(), ownFrame.height()));
}

TEST_F(LiveWindowListerDesktop, FrameOfAWindowThatIsGoneIsNothing)
{
    const LiveWindowLister lister(*m_x);
    const xcb_window_t window = managedWindow({QRect(100, 100, 200, 200), 0, QByteArray("Gone"), QStringLiteral("Gone"),
                                               1, std::nullopt});
    EXPECT_TRUE(lister.frame(window));
    xcb_destroy_window(m_app->get(), window);
    // The destroy request goes out on one connection and the lister asks on another, and the
    // server promises no order between the two. The sync has to come between them.
    sync(*m_app);
    EXPECT_EQ(lister.frame(window), std::nullopt);
}

TEST_F(LiveWindowListerDesktop, FrontmostApplicationIsTheActiveWindowsClass)
{
    const LiveWindowLister lister(*m_x);
    // No window active, and an active window that is gone (openbox leaves the last one behind).
    const xcb_window_t gone = managedWindow({QRect(100, 100, 300, 200), 0, QByteArray("Gone"), QStringLiteral("Gone"),
                                             1, std::nullopt});
    for (const quint32 active : {quint32(XCB_WINDOW_NONE), quint32(gone)}) {
        xcb_destroy_window(m_app->get(), gone);
        // Written straight to the root window, because a window manager asked to activate a
        // destroyed window could not do so.
        xcb_change_property(m_app->get(), XCB_PROP_MODE_REPLACE, m_app->root(), m_app->atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &active);
        sync(*m_app);
        EXPECT_EQ(lister.frontmostAppName(), std::nullopt) << "active window " << active;
    }

    const xcb_window_t named = managedWindow({QRect(100, 100, 300, 200), 0, QByteArray("Inkscape"),
                                              QStringLiteral("Drawing"), 1, std::nullopt});
    // Without a class the name has to come from the owning process, so this window carries the pid
    // of the test itself, whose name can be read below.
    const xcb_window_t unnamed = managedWindow({QRect(500, 100, 300, 200), 0, std::nullopt, QStringLiteral("No class"),
                                                qint32(QCoreApplication::applicationPid()), std::nullopt});
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel ends the name with a newline, which trimmed() removes.
    const QString processName = QString::fromLocal8Bit(comm.readAll()).trimmed();

    const std::pair<xcb_window_t, QString> cases[] = {{named, QStringLiteral("Inkscape")}, {unnamed, processName}};
    for (const auto& [window, name] : cases) {
        sendToWindowManager(*m_app, window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        ASSERT_TRUE(waitUntil([&] { return activeWindow(*m_app) == window; })) << window;
        // Under load openbox can still be settling the focus it moved away from the gone
        // window, and flick the active window to none and back: the answer counts when it
        // is read while the window is active, before and after.
        std::optional<QString> read;
        // The last answer is kept outside the lambda so that the failure message can show it. An
        // empty answer does not equal any name, so the wait goes on.
        EXPECT_TRUE(waitUntil([&] {
            if (activeWindow(*m_app) != window)
                return false;
            read = lister.frontmostAppName();
            return activeWindow(*m_app) == window && read == name;
        })) << "read " << read.value_or(QStringLiteral("nothing")).toStdString() << " for " << window;
    }
}

// Every request the lister makes has its reply taken: one left unread stays in xcb's queue for
// the life of the connection, a little more memory with every listing.
TEST_F(LiveWindowListerDesktop, NoReplyIsLeftUnread)
{
    const LiveWindowLister lister(*m_x);
    const xcb_window_t window = managedWindow({QRect(100, 100, 300, 200), 0, QByteArray("Probe"),
                                               QStringLiteral("Titled"), 1, std::nullopt});
    // The atoms once, so that the requests below are the listing's own.
    EXPECT_TRUE(lister.frame(window));
    // Sends a request that has a reply, takes that reply and returns the request's sequence
    // number. Two such calls bracket the lister's requests, and once the second reply has arrived
    // the server has dealt with everything before it.
    const auto roundTrip = [&] {
        const auto cookie = xcb_get_input_focus(m_x->get());
        m_x->reply(xcb_get_input_focus_reply, cookie);
        return cookie.sequence;
    };
    const unsigned first = roundTrip();
    EXPECT_TRUE(lister.frame(window));
    (void)lister.capturableWindows();
    const unsigned last = roundTrip();
    // Without this check the loop below could pass by having next to nothing to look at.
    ASSERT_GT(last - first, 10u) << "the listing made no requests";
    QList<unsigned> unread;
    // Both marks are left out, as their replies were taken: with first 50 and last 70 it looks at
    // 51 to 69. Comparing with != keeps the loop right if the unsigned counter wraps.
    for (unsigned sequence = first + 1; sequence != last; ++sequence) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // The poll also succeeds with both pointers null, when a request has no reply or its reply
        // was already taken. Something was left behind only if a reply or an error comes out.
        if (xcb_poll_for_reply(m_x->get(), sequence, &reply, &error) && (reply || error))
            unread.append(sequence - first);
        // What the poll hands out belongs to the caller, and freeing a null pointer does nothing.
        std::free(reply);
        std::free(error);
    }
    EXPECT_TRUE(unread.isEmpty()) << "requests " << QDebug::toString(unread).toStdString() << " after the first";
}
