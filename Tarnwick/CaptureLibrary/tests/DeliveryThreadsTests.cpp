#include "Tarnwick/CaptureLibrary/DeliveryThreads.h"

#include <QFuture>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

using namespace tarnwick;

namespace {

// Each thread is raised to the time-critical level once, before the first work it runs; the
// work itself runs there, also when the caller waits on results of work not yet started.
TEST(DeliveryThreads, RunTheirWorkOnThreadsRaisedOnceBeforeTheirFirstTask)
{
    std::mutex mutex;
    std::map<pid_t, std::vector<int>> raises;
    std::set<pid_t> raisedBeforeWork;
    DeliveryThreads threads(ThreadPriority(
        [&](pid_t thread, int nice) {
            const std::lock_guard lock(mutex);
            raises[thread].push_back(nice);
            return std::error_code();
        },
        {QDBusConnection(QStringLiteral("none"))}));

    QList<QFuture<pid_t>> works;
    for (int i = 0; i < 40; ++i) {
        works.append(threads.run([&] {
            const pid_t self = ProcessThreads::current();
            const std::lock_guard lock(mutex);
            if (raises.contains(self))
                raisedBeforeWork.insert(self);
            return self;
        }));
    }
    std::set<pid_t> workers;
    for (QFuture<pid_t>& work : works)
        workers.insert(work.result());

    // Waiting on a result never hands the work to the waiting thread.
    EXPECT_FALSE(workers.contains(ProcessThreads::current()));
    EXPECT_FALSE(raises.contains(ProcessThreads::current()));
    EXPECT_LE(workers.size(), size_t(DeliveryThreads::maxThreads));
    EXPECT_EQ(raisedBeforeWork, workers);
    for (const auto& [thread, levels] : raises)
        EXPECT_EQ(levels, std::vector<int>({ThreadPriority::timeCritical})) << "thread " << thread;
    EXPECT_EQ(raises.size(), workers.size());
}

} // namespace
