/*
 * Checks when PermissionsMonitor reads the desktop, when it announces a change and when its
 * polling ends, without asking the operating system. The fixture builds monitors over a
 * FakeDesktop through two lambdas: a test edits the fake's states, and the monitor sees the edit
 * at its next read. The read counter stands for polls, since a poll that finds nothing new leaves
 * no other trace, and m_changes collects the signals. Timers are real, so the tests spin the event
 * loop with runUntil and wait for conditions.
 */
#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"
#include "tests/support/RunUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

using brackwen::testing::runUntil;
using Statuses = QMap<SystemPermission, PermissionStatus>;
using Change = std::pair<SystemPermission, PermissionStatus>;

constexpr auto screen = SystemPermission::screenRecording;
constexpr auto microphone = SystemPermission::microphone;
constexpr auto granted = PermissionStatus::granted;
constexpr auto denied = PermissionStatus::denied;

// A desktop whose answers the test sets; counts the reads, so that polls can be counted.
struct FakeDesktop {
    Statuses states;
    int reads = 0;
    QList<SystemPermission> requests;
    // What a request turns the permission into, if anything.
    std::optional<PermissionStatus> answer;
};

// A free function and not a coroutine lambda, because captures live in the closure while
// parameters are copied into the coroutine frame. It awaits nothing, so the request is recorded
// and answered in one run.
QCoro::Task<> fakeRequest(FakeDesktop* desktop, SystemPermission permission)
{
    desktop->requests.append(permission);
    if (desktop->answer)
        desktop->states[permission] = *desktop->answer;
    co_return;
}

// The lambdas keep a reference, so the desktop must outlive the monitor. In the fixture it does:
// m_desktop is a member and the monitors are locals of the test bodies.
PermissionsMonitor::Source sourceOf(FakeDesktop& desktop)
{
    return {
        [&desktop](SystemPermission permission) {
            ++desktop.reads;
            // A permission the test has not set reads as denied, and value() adds no entry for it
            // to states.
            return desktop.states.value(permission, denied);
        },
        [&desktop](SystemPermission permission) { return fakeRequest(&desktop, permission); },
    };
}

// The condition never holds, so runUntil returns only at its time limit, having served the timers
// meanwhile.
void runFor(std::chrono::milliseconds length)
{
    runUntil([] { return false; }, int(length.count()));
}

class PermissionsMonitorTest : public ::testing::Test {
protected:
    // Fast polls, so that a test sees many of them.
    static constexpr std::chrono::milliseconds interval{10};

    std::unique_ptr<PermissionsMonitor> makeMonitor(QList<SystemPermission> permissions,
                                                    std::chrono::milliseconds pollInterval = interval)
    {
        auto monitor = std::make_unique<PermissionsMonitor>(permissions, sourceOf(m_desktop), pollInterval);
        // Connected after construction, so the first read of the statuses leaves nothing in
        // m_changes.
        QObject::connect(monitor.get(), &PermissionsMonitor::statusChanged,
                         [this](SystemPermission permission, PermissionStatus status) {
                             m_changes.append({permission, status});
                         });
        return monitor;
    }

    // Waits until the desktop is no longer read: every poll has ended.
    int readsOnceQuiet()
    {
        // No read count equals -1, so at least one quiet stretch is waited for.
        int before = -1;
        while (before != m_desktop.reads) {
            before = m_desktop.reads;
            // Five intervals make 50 ms: a poll running at 10 ms or 1 ms is expected to read
            // within that stretch, which starts another round.
            runFor(interval * 5);
        }
        return m_desktop.reads;
    }

    FakeDesktop m_desktop;
    QList<Change> m_changes;
};

} // namespace

TEST_F(PermissionsMonitorTest, ReadsEveryWatchedPermissionAtOnce)
{
    m_desktop.states = {{screen, granted}, {microphone, PermissionStatus::notDetermined}};
    const auto monitor = makeMonitor({screen, microphone});
    EXPECT_EQ(monitor->statuses(), m_desktop.states);
    EXPECT_EQ(monitor->missing(), QList{microphone});
    EXPECT_FALSE(monitor->allGranted());
}

TEST_F(PermissionsMonitorTest, RefreshNotifiesOnlyTheEntriesThatChanged)
{
    m_desktop.states = {{screen, denied}, {microphone, denied}};
    const auto monitor = makeMonitor({screen, microphone});
    EXPECT_EQ(monitor->missing(), (QList{screen, microphone}));

    monitor->refresh();
    EXPECT_TRUE(m_changes.isEmpty());

    m_desktop.states[screen] = granted;
    monitor->refresh();
    EXPECT_EQ(m_changes, QList{Change(screen, granted)});
    EXPECT_EQ(monitor->missing(), QList{microphone});

    m_desktop.states = {{screen, granted}, {microphone, granted}};
    monitor->refresh();
    monitor->refresh();
    EXPECT_EQ(m_changes, (QList{Change(screen, granted), Change(microphone, granted)}));
    EXPECT_TRUE(monitor->allGranted());
}

TEST_F(PermissionsMonitorTest, UnwatchedPermissionIsReadEveryTimeAndNotStored)
{
    const auto monitor = makeMonitor({screen});
    const int before = m_desktop.reads;
    EXPECT_FALSE(monitor->isGranted(microphone));
    m_desktop.states[microphone] = granted;
    EXPECT_TRUE(monitor->isGranted(microphone));
    // Both isGranted calls went to the source, the second one picking up the new answer without a
    // refresh.
    EXPECT_EQ(m_desktop.reads, before + 2);
    EXPECT_FALSE(monitor->statuses().contains(microphone));
    EXPECT_EQ(monitor->missing(), QList{screen});
}

TEST_F(PermissionsMonitorTest, BecomingActiveRereads)
{
    ASSERT_TRUE(qGuiApp);
    auto monitor = makeMonitor({screen, microphone});
    m_desktop.states[screen] = granted;

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(m_changes.isEmpty()) << "only becoming active rereads";

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(m_changes, QList{Change(screen, granted)});
    EXPECT_EQ(monitor->missing(), QList{microphone});

    monitor.reset();
    const int reads = m_desktop.reads;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(m_desktop.reads, reads) << "a monitor that is gone reads nothing";
}

TEST_F(PermissionsMonitorTest, RequestThatGrantsRefreshesWithoutPolling)
{
    m_desktop.answer = granted;
    const auto monitor = makeMonitor({screen});
    monitor->requestOrOpenSettings(screen);
    ASSERT_TRUE(runUntil([&] { return monitor->isGranted(screen); }));
    EXPECT_EQ(m_desktop.requests, QList{screen});
    EXPECT_EQ(m_changes, QList{Change(screen, granted)});
    // The wait above called isGranted on each of its rounds; a count of 2 shows that a watched
    // permission is answered from the stored status.
    EXPECT_EQ(readsOnceQuiet(), 2) << "read at construction and after the request only";
}

TEST_F(PermissionsMonitorTest, RequestThatDoesNotGrantPollsUntilGranted)
{
    const auto monitor = makeMonitor({screen});
    monitor->requestOrOpenSettings(screen);
    // One read at construction and one after the request leave at least three to the poll.
    ASSERT_TRUE(runUntil([&] { return m_desktop.reads >= 5; })) << "no poll after the request";
    EXPECT_TRUE(m_changes.isEmpty());

    m_desktop.states[screen] = granted;
    ASSERT_TRUE(runUntil([&] { return !m_changes.isEmpty(); }));
    EXPECT_EQ(m_changes, QList{Change(screen, granted)});
    const int reads = m_desktop.reads;
    EXPECT_EQ(readsOnceQuiet(), reads) << "the poll went on after the permission was granted";
}

TEST_F(PermissionsMonitorTest, PollGivesUpAfterItsLastRound)
{
    const auto monitor = makeMonitor({screen}, 1ms);
    monitor->watch(screen);
    // One watched permission means one read per poll, on top of the read at construction.
    EXPECT_EQ(readsOnceQuiet(), 1 + PermissionsMonitor::maxPolls);
}

TEST_F(PermissionsMonitorTest, NewWatchReplacesTheRunningPoll)
{
    const auto monitor = makeMonitor({screen}, 1ms);
    monitor->watch(screen);
    monitor->watch(screen);
    // Two polls running to their end would give 1 + 2 * maxPolls.
    EXPECT_EQ(readsOnceQuiet(), 1 + PermissionsMonitor::maxPolls) << "both polls ran";
}

TEST_F(PermissionsMonitorTest, WatchWithoutTargetWaitsForEveryPermission)
{
    const auto monitor = makeMonitor({screen, microphone});
    monitor->watch(std::nullopt);
    m_desktop.states[screen] = granted;
    // Construction reads 2 and each poll 2, so the wait for more than 8 reads below lasts into a
    // fourth poll, though screen is granted already.
    ASSERT_TRUE(runUntil([&] { return m_changes.size() == 1; }));
    // Three polls more, however slowly the timers come on a busy machine.
    EXPECT_TRUE(runUntil([&] { return m_desktop.reads > 2 + 2 * 3; })) << "stopped before every permission was granted";

    m_desktop.states[microphone] = granted;
    ASSERT_TRUE(runUntil([&] { return monitor->allGranted(); }));
    const int reads = m_desktop.reads;
    EXPECT_EQ(readsOnceQuiet(), reads);
}

TEST_F(PermissionsMonitorTest, PollEndsWithItsMonitor)
{
    auto monitor = makeMonitor({screen});
    monitor->watch(screen);
    ASSERT_TRUE(runUntil([&] { return m_desktop.reads >= 3; }));
    monitor.reset();
    const int reads = m_desktop.reads;
    EXPECT_EQ(readsOnceQuiet(), reads);
}

TEST_F(PermissionsMonitorTest, PollsOnceASecondByDefault)
{
    const auto monitor = makeMonitor({screen}, PermissionsMonitor::defaultPollInterval);
    m_desktop.states[screen] = granted;
    QElapsedTimer clock;
    clock.start();
    monitor->watch(screen);
    ASSERT_TRUE(runUntil([&] { return !m_changes.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 1500);
    // The grant was there before watch() was called, yet only the first poll saw it: construction
    // is one read, the poll after a second the other.
    EXPECT_EQ(m_desktop.reads, 2);
}
