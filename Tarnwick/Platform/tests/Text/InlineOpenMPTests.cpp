/*
 * Checks that OpenMP regions run inline on a thread that has enabled it, and in parallel on one
 * that has not. Each test opens its regions on a fresh thread through onNewThread, which joins
 * before returning, so results are read afterwards without a lock. The inline tests log section
 * and item numbers in a Trace and compare their exact order; the last test expects a real team of
 * two.
 */
#include "Tarnwick/Platform/Text/InlineOpenMP.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarnwick;

namespace {

// What ran of a region: section or item numbers in order, and whether all of it ran on the
// thread that opened the region, as its only OpenMP thread.
struct Trace {
    std::mutex lock;
    std::vector<int> done;
    bool onCaller = true;

    void ran(int what, std::thread::id caller)
    {
        // Should a region run on several threads after all, the lock keeps the log intact, so the
        // test fails on its expectations rather than on a data race.
        const std::lock_guard guard(lock);
        done.push_back(what);
        // Once false it stays false: a single step off the caller, or in a team larger than one,
        // fails the whole trace.
        onCaller = onCaller && std::this_thread::get_id() == caller && omp_get_thread_num() == 0
            && omp_get_num_threads() == 1;
    }
};

// Runs on a thread of its own, so that switching inline on stays with it.
template <typename Function>
void onNewThread(bool inlineOpenMP, Function&& function)
{
    std::thread thread([&] {
        if (inlineOpenMP)
            InlineOpenMP::enableOnThisThread();
        function();
    });
    thread.join();
}

} // namespace

TEST(InlineOpenMP, RunsEverySectionOnceInOrderOnTheThreadThatAsked)
{
    Trace trace;
    onNewThread(true, [&] {
        const auto caller = std::this_thread::get_id();
#pragma omp parallel sections num_threads(4)
        {
#pragma omp section
            trace.ran(1, caller);
#pragma omp section
            trace.ran(2, caller);
#pragma omp section
            trace.ran(3, caller);
#pragma omp section
            trace.ran(4, caller);
        }
    });
    EXPECT_EQ(trace.done, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(trace.onCaller);
}

TEST(InlineOpenMP, RunsNestedRegionsAndLoopsWhole)
{
    Trace trace;
    onNewThread(true, [&] {
        const auto caller = std::this_thread::get_id();
#pragma omp parallel sections num_threads(2)
        {
#pragma omp section
            {
                trace.ran(1, caller);
#pragma omp parallel sections num_threads(2)
                {
#pragma omp section
                    trace.ran(10, caller);
#pragma omp section
                    trace.ran(11, caller);
                }
            }
#pragma omp section
            {
#pragma omp parallel for num_threads(4)
                // Although four threads are requested, the one thread must take all eight items,
                // 100 to 107, before it logs 2.
                for (int i = 100; i < 108; ++i)
                    trace.ran(i, caller);
                trace.ran(2, caller);
            }
        }
    });
    EXPECT_EQ(trace.done, (std::vector<int>{1, 10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 2}));
    EXPECT_TRUE(trace.onCaller);
}

TEST(InlineOpenMP, LeavesOtherThreadsToTheRuntime)
{
    int threads = 0;
    std::vector<int> sections;
    std::mutex lock;
    onNewThread(false, [&] {
#pragma omp parallel num_threads(2)
        {
#pragma omp single
            // Only one thread of the team executes this, so the plain int needs no lock.
            threads = omp_get_num_threads();
        }
#pragma omp parallel sections num_threads(2)
        {
#pragma omp section
            {
                const std::lock_guard guard(lock);
                sections.push_back(1);
            }
#pragma omp section
            {
                const std::lock_guard guard(lock);
                sections.push_back(2);
            }
        }
    });
    EXPECT_EQ(threads, 2);
    // Either section may finish first, so {2, 1} is as valid as {1, 2}.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<int>{1, 2}));
}
