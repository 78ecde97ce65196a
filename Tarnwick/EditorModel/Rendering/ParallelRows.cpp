#include "Tarnwick/EditorModel/Rendering/ParallelRows.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarnwick {

namespace {

// Set while a band runs: work started inside a band (a blur inside a mark drawn in parallel)
// stays on that thread rather than queueing more tasks behind the bands.
thread_local bool insideBand = false;

// Shared by the caller and the pool's tasks; a task that starts after the caller has
// returned finds no band left and touches nothing else.
struct Job {
    ParallelRows::Body body;
    int count = 0;
    int band = 1;
    int bands = 0;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable finished;
    int done = 0;

    void work()
    {
        for (int b = next.fetch_add(1); b < bands; b = next.fetch_add(1)) {
            const int begin = b * band;
            const bool outer = insideBand;
            insideBand = true;
            body(begin, std::min(count, begin + band));
            insideBand = outer;
            std::lock_guard guard(lock);
            if (++done == bands)
                finished.notify_all();
        }
    }
};

} // namespace

int ParallelRows::threads()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

void ParallelRows::run(int count, int minimumBand, const Body& body)
{
    if (count <= 0)
        return;
    const int helpers = threads();
    const int band = std::max({1, minimumBand, (count + 4 * helpers - 1) / (4 * helpers)});
    const int bands = (count + band - 1) / band;
    if (bands == 1 || helpers == 1 || insideBand) {
        body(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = body;
    job->count = count;
    job->band = band;
    job->bands = bands;
    for (int t = 0; t < std::min(helpers, bands) - 1; ++t)
        QThreadPool::globalInstance()->start([job] { job->work(); });
    job->work();
    std::unique_lock guard(job->lock);
    job->finished.wait(guard, [&] { return job->done == job->bands; });
}

} // namespace tarnwick
