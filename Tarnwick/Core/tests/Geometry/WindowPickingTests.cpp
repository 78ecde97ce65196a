/*
 * Checks how the window list is filtered and then searched by point. Raw windows go through
 * capturable(), which drops those of the wrong layer, opacity, size or owner and keeps the order
 * of the rest. window() takes a list ordered front to back and answers with the first hit, so that
 * order decides which window a click gets.
 */
#include "Tarnwick/Core/Geometry/WindowPicking.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

constexpr qint32 ownPID = 4242;

// The default pid differs from ownPID, so a window belongs to someone else unless a test says
// otherwise.
WindowInfo window(quint32 id, GlobalRect frame, qint32 pid = 100)
{
    return WindowInfo{id, frame, pid, QStringLiteral("Editor"), QStringLiteral("Untitled")};
}

} // namespace

TEST(WindowPicking, KeepsOnlyWindowsTheUserMayPick)
{
    struct Case {
        const char* what;
        RawWindow raw;
        bool kept;
    };
    const GlobalRect big(0, 0, 800, 600);
    const Case cases[] = {
        {"ordinary window", {window(1, big), 0, 1}, true},
        {"exactly 20 × 20", {window(2, GlobalRect(5, 5, 20, 20)), 0, 1}, true},
        {"barely visible", {window(3, big), 0, 0.01}, true},
        {"19.9 wide", {window(4, GlobalRect(0, 0, 19.9, 500)), 0, 1}, false},
        {"19.9 high", {window(5, GlobalRect(0, 0, 500, 19.9)), 0, 1}, false},
        {"invisible", {window(6, big), 0, 0}, false},
        {"menu-bar layer", {window(7, big), 25, 1}, false},
        {"below the normal layer", {window(8, big), -1, 1}, false},
        {"our own window", {window(9, big, ownPID), 0, 1}, false},
    };
    for (const Case& c : cases) {
        // One window per call, so a wrong answer can be traced to its own case.
        const QList<WindowInfo> picked = WindowPicking::capturable({c.raw}, ownPID);
        EXPECT_EQ(picked.size(), c.kept ? 1 : 0) << c.what;
        // first() needs a non-empty list; the size check above has already reported the failure.
        if (c.kept && !picked.isEmpty()) {
            EXPECT_EQ(picked.first(), c.raw.info) << c.what;
        }
    }
}

TEST(WindowPicking, KeepsTheInputOrder)
{
    // The ids are out of order so that sorting by id would show. Id 1 is too small and id 4 is our
    // own, which leaves 3, 2, 0.
    const QList<RawWindow> raw{
        {window(3, GlobalRect(0, 0, 100, 100)), 0, 1},
        {window(1, GlobalRect(0, 0, 10, 10)), 0, 1},
        {window(2, GlobalRect(50, 50, 100, 100)), 0, 1},
        {window(4, GlobalRect(0, 0, 100, 100), ownPID), 0, 1},
        {window(0, GlobalRect(-100, 0, 100, 100)), 0, 1},
    };
    const QList<WindowInfo> picked = WindowPicking::capturable(raw, ownPID);
    ASSERT_EQ(picked.size(), 3);
    EXPECT_EQ(picked[0].id, 3u);
    EXPECT_EQ(picked[1].id, 2u);
    EXPECT_EQ(picked[2].id, 0u);
    EXPECT_TRUE(WindowPicking::capturable({}, ownPID).isEmpty());
}

TEST(WindowPicking, PointPicksTheFrontMostWindow)
{
    const WindowInfo front = window(1, GlobalRect(0, 0, 100, 100));
    const WindowInfo back = window(2, GlobalRect(50, 50, 100, 100));
    const QList<WindowInfo> windows{front, back};
    EXPECT_EQ(WindowPicking::window({60, 60}, windows), front) << "overlap";
    EXPECT_EQ(WindowPicking::window({120, 120}, windows), back) << "only the back window";
    // Front covers x from 0 up to but not including 100, and y = 20 lies above the back window's
    // top at 50.
    EXPECT_EQ(WindowPicking::window({100, 20}, windows), std::nullopt) << "right edge of the front window";
    EXPECT_EQ(WindowPicking::window({99, 100}, windows), back) << "bottom edge of the front window";
    EXPECT_EQ(WindowPicking::window({0, 0}, windows), front) << "top-left corner";
    EXPECT_EQ(WindowPicking::window({0, 0}, {}), std::nullopt);
}

TEST(WindowInfo, EqualityAndHashTakeEveryField)
{
    // The frames differ only in the sign of a zero, which must affect neither equality nor hash.
    const WindowInfo a = window(1, GlobalRect(-0.0, 0, 100, 100));
    const WindowInfo b = window(1, GlobalRect(0, 0, 100, 100));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    WindowInfo retitled = b;
    retitled.title = QStringLiteral("Other");
    EXPECT_NE(retitled, b);
    WindowInfo otherOwner = b;
    otherOwner.ownerPID = 1;
    EXPECT_NE(otherOwner, b);
}
