#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/System/HeldPriority.h"

#include "tests/support/RunUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>

namespace tarnwick::testing {
namespace {

using brackwen::testing::runUntil;

bool contains(const std::vector<pid_t>& threads, pid_t thread)
{
    return std::find(threads.begin(), threads.end(), thread) != threads.end();
}

bool isListed(pid_t thread)
{
    const auto threads = ProcessThreads::list();
    return threads && contains(threads.value(), thread);
}

// A thread that runs `first` and then waits until it is destroyed, so that its id stays
// valid in between.
class ParkedThread {
public:
    // Returns only after `first` has run and the id is stored. Whatever `first` wrote through
    // captured references can therefore be read without a lock once the object exists.
    explicit ParkedThread(std::function<void()> first = {})
        : m_thread([this, first = std::move(first)] {
            if (first)
                first();
            m_id = ProcessThreads::current();
            m_started.release();
            m_release.acquire();
        })
    {
        m_started.acquire();
    }
    ~ParkedThread()
    {
        // Lets the thread function return before the join, which would otherwise wait forever.
        m_release.release();
        m_thread.join();
    }

    pid_t id() const { return m_id; }

private:
    std::binary_semaphore m_started{0};
    std::binary_semaphore m_release{0};
    pid_t m_id = 0;
    // Declared last: the thread starts in the initialiser list and uses the semaphores and m_id at
    // once, so they have to be constructed before it.
    std::thread m_thread;
};

TEST(ProcessThreads, ListsTheCurrentThreadAndAStartedQThreadUntilItEnds)
{
    QSemaphore release;
    // 0 means not started yet, as no thread has that id.
    std::atomic<pid_t> id{0};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        id = ProcessThreads::current();
        release.acquire();
    }));
    thread->start();
    // Also covers an ASSERT that leaves early: a QThread must not be destroyed while it runs, and
    // it runs until the semaphore is released. After a normal end the second release and wait do
    // nothing.
    const auto stop = qScopeGuard([&] {
        release.release();
        thread->wait();
    });
    ASSERT_TRUE(runUntil([&] { return id != 0; }));

    const auto threads = ProcessThreads::list();
    ASSERT_TRUE(threads) << threads.error().message();
    EXPECT_TRUE(contains(threads.value(), ProcessThreads::current()));
    EXPECT_TRUE(contains(threads.value(), id));
    EXPECT_NE(ProcessThreads::current(), id);

    release.release();
    ASSERT_TRUE(thread->wait(5000));
    // Polled, because the kernel may list the thread for a moment after wait() has returned.
    EXPECT_TRUE(runUntil([&] { return !isListed(id); })) << "an ended thread stays listed";
}

TEST(CpuSet, ConfinesThreadsThatWidenedTheirCpusAndLeavesNarrowerOnesAlone)
{
    const auto process = CpuSet::ofProcess();
    ASSERT_TRUE(process) << process.error().message();
    if (process->count() < 2)
        GTEST_SKIP() << "one CPU";
    // With CPUs 0 to 3, `first` is {0} and `narrow` is {0, 1, 2}. A thread on all four has to lose
    // CPU 3, while one pinned to CPU 0 already lies within `narrow` and must not be widened to it.
    // Two CPUs are the least that leave `narrow` with one.
    std::vector<int> cpus = process->cpus();
    const CpuSet first({cpus.front()});
    cpus.pop_back();
    const CpuSet narrow(cpus);

    // As x265's workers do when they start.
    std::error_code widenError;
    // 0 stands for the calling thread, so the set is applied from inside the worker.
    ParkedThread widened([&] { widenError = process->applyTo(0); });
    std::error_code pinError;
    ParkedThread pinned([&] { pinError = first.applyTo(0); });
    ASSERT_FALSE(widenError) << widenError.message();
    ASSERT_FALSE(pinError) << pinError.message();
    pid_t ended = 0;
    // Leaves the id of a thread that is gone. Threads can end between being listed and being
    // confined, and such an id is expected below in neither the confined nor the failed ones.
    std::thread([&] { ended = ProcessThreads::current(); }).join();
    ASSERT_TRUE(runUntil([&] { return !isListed(ended); }));

    const CpuSet::Confinement confinement = narrow.confine({widened.id(), pinned.id(), ended});

    EXPECT_EQ(confinement.confined, std::vector<pid_t>{widened.id()});
    EXPECT_TRUE(confinement.failed.empty()) << confinement.failed.front().error.message();
    const auto widenedNow = CpuSet::ofThread(widened.id());
    ASSERT_TRUE(widenedNow);
    EXPECT_EQ(widenedNow->cpus(), narrow.cpus());
    const auto pinnedNow = CpuSet::ofThread(pinned.id());
    ASSERT_TRUE(pinnedNow);
    EXPECT_EQ(pinnedNow->cpus(), first.cpus());
}

TEST(CpuSet, ReportsAThreadItCouldNotConfine)
{
    // No machine here has that CPU; the kernel refuses a set without a CPU it has.
    const CpuSet absent({4095});
    const auto before = CpuSet::ofProcess();
    ASSERT_TRUE(before);
    ParkedThread thread;

    const CpuSet::Confinement confinement = absent.confine({thread.id()});

    EXPECT_TRUE(confinement.confined.empty());
    const std::vector<CpuSet::Failure> failed{{thread.id(), std::make_error_code(std::errc::invalid_argument)}};
    EXPECT_EQ(confinement.failed, failed);
    // A refused set leaves the thread on the CPUs it inherited from the test's thread.
    const auto after = CpuSet::ofThread(thread.id());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->cpus(), before->cpus());
}

// RealtimeKit's interface as far as we use it: it writes down what it was asked for.
class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MinNiceLevel READ minNiceLevel)

public:
    // What happens to a request for high priority; the minimum nice level can be read in each
    // case.
    enum class Answer { grant, refuse, never };
    struct Request {
        quint64 thread = 0;
        int priority = 0;
        bool operator==(const Request&) const = default;
    };

    FakeRealtimeKit(int minNiceLevel, Answer answer) : m_minNiceLevel(minNiceLevel), m_answer(answer) { }

    int minNiceLevel() const
    {
        // Counted so that a test can tell a remembered minimum from one that is read again.
        ++m_minNiceReads;
        return m_minNiceLevel;
    }
    int minNiceReads() const { return m_minNiceReads; }
    std::vector<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

public slots:
    Q_SCRIPTABLE void MakeThreadHighPriority(qulonglong thread, int priority)
    {
        {
            // Written down before any reply goes out, so a caller that has its answer finds its
            // request in requests(). The lock is needed because the slot runs on the host's thread
            // and requests() on the test's.
            QMutexLocker lock(&m_mutex);
            m_requests.push_back({thread, priority});
        }
        // For grant, Qt sends the empty reply itself when the slot returns. For never, the delayed
        // reply keeps Qt from doing so and none is sent later, so the caller waits until its own
        // timeout.
        if (m_answer == Answer::refuse)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for this thread"));
        else if (m_answer == Answer::never)
            setDelayedReply(true);
    }

private:
    const int m_minNiceLevel;
    const Answer m_answer;
    mutable std::atomic<int> m_minNiceReads{0};
    mutable QMutex m_mutex;
    std::vector<Request> m_requests;
};

QString uniqueName(const char* what)
{
    // The process id keeps test processes that share a session bus apart, and the count keeps
    // names within one process apart. The p is there because no part of a bus name may begin with
    // a digit. A first call with "RealtimeKit" in process 1234 gives
    // org.brackwen.test.p1234.RealtimeKit1.
    static std::atomic<int> count{0};
    return QStringLiteral("org.brackwen.test.p%1.%2%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(what))
        .arg(++count);
}

// The fake on the session bus under a name of its own, with a thread and connection of its
// own so that a blocking call from the test's threads gets its answer.
class RealtimeKitHost {
public:
    RealtimeKitHost(const QString& service, int minNiceLevel, FakeRealtimeKit::Answer answer)
        : m_service(service), m_connection(uniqueName("connection"))
    {
        // Functions invoked on m_context run in m_thread from here on, which is how the fake comes
        // to be created there and gets its D-Bus calls there.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        // Blocks until the function is done. That keeps the references to the constructor's
        // parameters valid, and m_fake and m_registered are set when the constructor returns.
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_fake = std::make_unique<FakeRealtimeKit>(minNiceLevel, answer);
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connection);
                // The object comes before the name: whoever sees the service on the bus can
                // already call it.
                m_registered = bus.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), m_fake.get(),
                                                  QDBusConnection::ExportScriptableSlots
                                                      | QDBusConnection::ExportAllProperties)
                    && bus.registerService(m_service);
            },
            Qt::BlockingQueuedConnection);
    }
    ~RealtimeKitHost()
    {
        // The fake is taken down in the thread it lives in, after its name and connection are
        // gone, so no call can reach it half destroyed. Only then may the thread's event loop be
        // stopped.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                QDBusConnection(m_connection).unregisterService(m_service);
                QDBusConnection::disconnectFromBus(m_connection);
                m_fake.reset();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isRegistered() const { return m_registered; }
    std::vector<FakeRealtimeKit::Request> requests() const { return m_fake->requests(); }
    int minNiceReads() const { return m_fake->minNiceReads(); }

private:
    const QString m_service;
    const QString m_connection;
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<FakeRealtimeKit> m_fake;
    bool m_registered = false;
};

ThreadPriority::DirectAttempt refusedWith(std::errc error)
{
    // Stands in for the system call, so the outcome does not depend on the privileges the tests
    // run with.
    return [error](pid_t, int) { return std::make_error_code(error); };
}

// A raise made from a thread of its own, as the recording's threads raise themselves.
struct RaisedThread {
    // `priority` may be a temporary: ParkedThread's constructor returns only after the raise has
    // been made, so the reference is not used later.
    explicit RaisedThread(const ThreadPriority& priority)
        : thread([&] { raise = priority.raise(ProcessThreads::current()); })
    {
    }
    // Declared before the thread, which assigns to it while the members are still being
    // constructed.
    PriorityRaise raise;
    ParkedThread thread;
};

TEST(ThreadPriority, AsksRealtimeKitWhenRefusedNeverBeyondItsMinimum)
{
    using Answer = FakeRealtimeKit::Answer;
    using Way = PriorityRaise::Way;
    // `asked` is the level the fake must have been asked for, or nothing when no request may reach
    // it. `nice` is the level reported afterwards, 0 when the thread was not raised.
    struct Case {
        const char* name;
        std::errc direct;
        int minNiceLevel;
        Answer answer;
        std::optional<int> asked;
        Way way;
        int nice;
    };
    // The level asked for is the higher number of -10 and the service's minimum: a minimum of -15
    // leaves -10, one of -5 gives -5. A minimum of 0 offers no gain, so no request is made. A
    // vanished thread is not a matter of permission, so RealtimeKit is not asked about it either.
    const Case cases[] = {
        {"not permitted, allows more", std::errc::operation_not_permitted, -15, Answer::grant, -10, Way::byRealtimeKit,
         -10},
        {"access denied, allows less", std::errc::permission_denied, -5, Answer::grant, -5, Way::byRealtimeKit, -5},
        {"allows no raise", std::errc::operation_not_permitted, 0, Answer::grant, std::nullopt, Way::notRaised, 0},
        {"refuses", std::errc::operation_not_permitted, -15, Answer::refuse, -10, Way::notRaised, 0},
        {"thread gone", std::errc::no_such_process, -15, Answer::grant, std::nullopt, Way::notRaised, 0},
    };
    for (const Case& c : cases) {
        // A new name for each case, because what is learnt about a service outlives the
        // ThreadPriority: the minimum of -15 from one case would otherwise be used in the next.
        const QString service = uniqueName("RealtimeKit");
        RealtimeKitHost host(service, c.minNiceLevel, c.answer);
        ASSERT_TRUE(host.isRegistered()) << c.name;
        const ThreadPriority priority(refusedWith(c.direct), {QDBusConnection::sessionBus(), service});

        const RaisedThread raised(priority);

        EXPECT_EQ(raised.raise.way, c.way) << c.name << ": " << qPrintable(raised.raise.describe());
        EXPECT_EQ(raised.raise.nice, c.nice) << c.name;
        EXPECT_EQ(raised.raise.direct, std::make_error_code(c.direct)) << c.name;
        std::vector<FakeRealtimeKit::Request> asked;
        if (c.asked)
            asked.push_back({quint64(raised.thread.id()), *c.asked});
        EXPECT_EQ(host.requests(), asked) << c.name;
        if (c.way == Way::notRaised) {
            EXPECT_FALSE(raised.raise.describe().isEmpty()) << c.name;
        }
    }
    // Once more with a refusal, to see that the D-Bus error's name reaches the result.
    const QString service = uniqueName("RealtimeKit");
    RealtimeKitHost host(service, -15, Answer::refuse);
    const RaisedThread refused(ThreadPriority(refusedWith(std::errc::operation_not_permitted),
                                              {QDBusConnection::sessionBus(), service}));
    EXPECT_TRUE(refused.raise.realtimeKit.contains(QStringLiteral("AccessDenied")))
        << qPrintable(refused.raise.realtimeKit);
}

TEST(ThreadPriority, GivesUpQuicklyWithoutAnAnsweringRealtimeKit)
{
    struct Case {
        const char* name;
        std::optional<FakeRealtimeKit::Answer> host;
        QString bus;
    };
    // The silent service still tells its minimum nice level, so there it is the request itself
    // that goes unanswered. The last case names a connection that was never opened.
    const Case cases[] = {
        {"no such service", std::nullopt, QString()},
        {"service that never answers", FakeRealtimeKit::Answer::never, QString()},
        {"no bus", std::nullopt, QStringLiteral("brackwen-no-such-connection")},
    };
    for (const Case& c : cases) {
        const QString service = uniqueName("RealtimeKit");
        std::optional<RealtimeKitHost> host;
        if (c.host)
            host.emplace(service, -15, *c.host);
        const QDBusConnection bus = c.bus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(c.bus);
        const ThreadPriority priority(refusedWith(std::errc::operation_not_permitted), {bus, service});
        // Measures the whole raise, with the direct attempt and each D-Bus call it makes.
        QElapsedTimer timer;
        timer.start();

        const PriorityRaise raise = priority.raise(ProcessThreads::current());

        // D-Bus's own timeout is 25 s.
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
        EXPECT_EQ(raise.way, PriorityRaise::Way::notRaised) << c.name;
        EXPECT_FALSE(raise.realtimeKit.isEmpty()) << c.name;
    }
}

TEST(ThreadPriority, DoesNotAskAServiceFoundMissingAgain)
{
    const QString service = uniqueName("RealtimeKit");
    const auto refused = refusedWith(std::errc::operation_not_permitted);
    const ThreadPriority priority(refused, {QDBusConnection::sessionBus(), service});
    const pid_t thread = ProcessThreads::current();
    // Finds the service missing, as no host has taken the name yet.
    ASSERT_EQ(priority.raise(thread).way, PriorityRaise::Way::notRaised);

    // Now the service exists and would grant the raise. A new ThreadPriority with the same
    // connection and name must still not ask, so the finding is not kept in the object alone.
    RealtimeKitHost host(service, -15, FakeRealtimeKit::Answer::grant);
    ASSERT_TRUE(host.isRegistered());
    EXPECT_EQ(ThreadPriority(refused, {QDBusConnection::sessionBus(), service}).raise(thread).way,
              PriorityRaise::Way::notRaised);
    EXPECT_TRUE(host.requests().empty());

    // Over another connection it has not been found missing.
    const QString name = uniqueName("connection");
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(name); });
    const QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    EXPECT_EQ(ThreadPriority(refused, {other, service}).raise(thread).way, PriorityRaise::Way::byRealtimeKit);
}

TEST(ThreadPriority, AsksRealtimeKitForItsMinimumOnce)
{
    const QString service = uniqueName("RealtimeKit");
    RealtimeKitHost host(service, -15, FakeRealtimeKit::Answer::grant);
    ASSERT_TRUE(host.isRegistered());
    const auto refused = refusedWith(std::errc::operation_not_permitted);
    const pid_t thread = ProcessThreads::current();

    // A new ThreadPriority each time: both requests reach the service, but the second relies on
    // the minimum that the first one read.
    for (int raise = 0; raise < 2; ++raise)
        EXPECT_EQ(ThreadPriority(refused, {QDBusConnection::sessionBus(), service}).raise(thread, -5).way,
                  PriorityRaise::Way::byRealtimeKit);

    EXPECT_EQ(host.requests().size(), 2u);
    EXPECT_EQ(host.minNiceReads(), 1);
}

// CAP_SYS_NICE, or RLIMIT_NICE down to the level.
bool mayLowerNiceTo(int nice)
{
    rlimit limit{};
    // The limit counts from 20 downwards: a nice level of -10 needs a limit of at least 20 + 10 =
    // 30.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - nice) <= limit.rlim_cur))
        return true;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The effective capabilities are a hexadecimal mask in which CAP_SYS_NICE is bit 23:
        // 0000000000800000 shifted right by 23 leaves 1. The 7 skips the label.
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 23) & 1;
    }
    return false;
}

TEST(ThreadPriority, RaisesTheThreadItselfWhenAllowed)
{
    if (!mayLowerNiceTo(ThreadPriority::timeCritical))
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_NICE allows it";
    const ParkedThread worker;
    // getpriority() can return -1 as a valid level, so only errno tells a failure, and it has to
    // be cleared first.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, id_t(worker.id()));
    ASSERT_EQ(errno, 0);
    ASSERT_NE(before, ThreadPriority::timeCritical);
    const auto restore = qScopeGuard([&] { setpriority(PRIO_PROCESS, id_t(worker.id()), before); });

    const PriorityRaise raise = ThreadPriority().raise(worker.id());

    EXPECT_EQ(raise.way, PriorityRaise::Way::directly) << qPrintable(raise.describe());
    EXPECT_EQ(raise.nice, ThreadPriority::timeCritical);
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(worker.id())), ThreadPriority::timeCritical);
    // The worker inherited its level from this thread, so `before` is this thread's level as well.
    // On Linux the call acts on a single thread when given a thread's id.
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(ProcessThreads::current())), before) << "only that thread";
}


// What a HeldPriority asked of the system, for a thread that rests at `restingNice` (lowering
// a thread's priority needs no privilege) and is raised to `nice` by overlapping holds.
struct HeldRaiseCase {
    const char* name;
    int restingNice;
    int nice;
    bool allowed;
    // The calls expected in each round, in order, as pairs of thread and nice level.
    std::vector<std::pair<pid_t, int>> raisesSeen;  // thread 0 stands for the worker
    std::vector<std::pair<pid_t, int>> putBacksSeen;
};

TEST(HeldPriority, RaisesOnceWhileAnyHoldsAndPutsBackTheRestingLevelAfterTheLast)
{
    // In the last case the worker rests at 5 and 10 is asked for. A lower number is a higher
    // priority, so a raise to 10 would slow the thread down, and neither function may be called.
    const HeldRaiseCase cases[] = {
        {"raised, then back to where it rested", 5, ThreadPriority::timeCritical, true,
         {{0, ThreadPriority::timeCritical}}, {{0, 5}}},
        {"refused: nothing to put back", 5, ThreadPriority::timeCritical, false,
         {{0, ThreadPriority::timeCritical}}, {}},
        {"already higher than asked: left alone", 5, 10, true, {}, {}},
    };
    for (const HeldRaiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParkedThread worker([&] { ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(ProcessThreads::current()), c.restingNice), 0); });
        // Puts the worker's id, known only at run time, in place of the 0 in the expected calls.
        const auto seenAs = [&](std::vector<std::pair<pid_t, int>> calls) {
            for (auto& call : calls)
                call.first = worker.id();
            return calls;
        };
        std::vector<std::pair<pid_t, int>> raises;
        std::vector<std::pair<pid_t, int>> putBacks;
        const ThreadPriority priority(
            [&](pid_t thread, int nice) {
                raises.emplace_back(thread, nice);
                return c.allowed ? std::error_code() : std::make_error_code(std::errc::invalid_argument);
            },
            {QDBusConnection(QStringLiteral("none"))});
        // The put-back is only recorded, so the worker really stays at its resting level and the
        // second round starts out like the first.
        HeldPriority held(worker.id(), priority, c.nice, [&](pid_t thread, int nice) {
            putBacks.emplace_back(thread, nice);
            return std::error_code();
        });
        // The second round shows that the last put-back ends the raise for good: the next hold
        // must raise again, and after a refusal it must try again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first holds" : "holds taken again after the last went");
            raises.clear();
            putBacks.clear();
            HeldPriority::Hold first = held.hold();
            HeldPriority::Hold second = held.hold();
            EXPECT_EQ(raises, seenAs(c.raisesSeen)) << "one raise for both";
            EXPECT_EQ(held.latestRaise().way == PriorityRaise::Way::directly, c.allowed && !c.raisesSeen.empty());
            // The first taken may go first: the thread stays raised for the second.
            first.reset();
            EXPECT_TRUE(putBacks.empty()) << "put back while held";
            // The hold passes to `moved`, and `second` no longer counts, so resetting `moved`
            // releases the last one.
            HeldPriority::Hold moved = std::move(second);
            EXPECT_TRUE(putBacks.empty()) << "put back by a moved-from hold";
            moved.reset();
            EXPECT_EQ(putBacks, seenAs(c.putBacksSeen));
        }
    }
}

TEST(HeldPriority, AHoldTakenWhileTheFirstIsStillRaisingDoesNotWaitForIt)
{
    const ParkedThread worker;
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    std::atomic<bool> asking{false};
    const ThreadPriority priority(
        [&](pid_t, int) {
            // Tells the test that the first raise is under way, then keeps it there until the test
            // gives the answer.
            asking = true;
            answered.wait();
            return std::error_code();
        },
        {QDBusConnection(QStringLiteral("none"))});
    std::vector<int> putBacks;
    // The kernel's nice levels end at -20, so no thread can already be as high as -30 and the
    // raise is sure to be attempted. Nothing is set for real.
    HeldPriority held(worker.id(), priority, -30, [&](pid_t, int nice) {
        putBacks.push_back(nice);
        return std::error_code();
    });

    auto first = std::async(std::launch::async, [&] { return held.hold(); });
    // An EXPECT, not an ASSERT: leaving here would skip set_value(), and the destructor of the
    // future from std::async would wait forever for the blocked raise.
    EXPECT_TRUE(runUntil([&] { return asking.load(); }));
    auto second = std::async(std::launch::async, [&] { return held.hold(); });
    const bool secondReturned = second.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Given before the result is checked, so that both holds can finish even when the second did
    // wait.
    answer.set_value();
    EXPECT_TRUE(secondReturned) << "the second hold waited for the first one's raise";

    HeldPriority::Hold firstHold = first.get();
    HeldPriority::Hold secondHold = second.get();
    EXPECT_EQ(held.latestRaise().way, PriorityRaise::Way::directly);
    // Released in the opposite order to the test above: the put-back depends on how many holds are
    // left, not on which one made the raise.
    secondHold.reset();
    EXPECT_TRUE(putBacks.empty());
    firstHold.reset();
    EXPECT_EQ(putBacks.size(), 1u);
}

TEST(HeldPriority, PutsTheThreadBackForRealAfterARealRaise)
{
    if (!mayLowerNiceTo(ThreadPriority::timeCritical))
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_NICE allows it";
    // The worker sets its own resting level of 3, which differs from the usual 0, so a put-back to
    // a fixed default would show.
    const ParkedThread worker([] { setpriority(PRIO_PROCESS, id_t(ProcessThreads::current()), 3); });
    // With no functions passed in, raise and put-back act on the system, and getpriority() below
    // reads the results from the kernel.
    HeldPriority held(worker.id());
    {
        const HeldPriority::Hold raised = held.hold();
        EXPECT_EQ(held.latestRaise().way, PriorityRaise::Way::directly) << qPrintable(held.latestRaise().describe());
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(worker.id())), ThreadPriority::timeCritical);
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(worker.id())), 3);
}

} // namespace
} // namespace tarnwick::testing

#include "ThreadSchedulingTests.moc"
