#include "Tarnwick/Platform/Text/LanguageEngines.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using namespace tarnwick;

// Every reading worker warms up at the same moment; each language's engine (some 15 MB) is
// loaded once ahead, not once a worker.
TEST(LanguageEnginesTest, WorkersWarmingUpTogetherLoadOneEngineOfEachLanguage)
{
    LanguageEngines engines(TesseractReader::dataFolder());
    constexpr int workers = 8;
    std::latch start(workers);
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            engines.prepare(QStringLiteral("eng+rus"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(engines.freeEngines(QStringLiteral("eng")), 1);
    EXPECT_EQ(engines.freeEngines(QStringLiteral("rus")), 1);
    engines.prepare(QStringLiteral("eng+rus"));
    EXPECT_EQ(engines.freeEngines(QStringLiteral("eng")), 1) << "a later warm-up adds none";
}
