/*
 * Pins how an OnboardingFlow picks its first step, moves, stores its place and reports it. Each
 * test builds its flows through a fixture that pairs a defaults file in a temporary folder with a
 * list of the indexes handed to onChange. A move is then checked from several sides: the index and
 * furthest step, that list, the stored value and, in some tests, signal spies. Hooks such as
 * canOpen are set once the flow exists and before the moves they limit.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kestrin;

namespace {

const QString key = QStringLiteral("test.onboarding.step");

QList<OnboardingStep> steps(int count)
{
    QList<OnboardingStep> made;
    for (int i = 0; i < count; ++i)
        made.append({QStringLiteral("Step %1").arg(i), QIcon(), QColor(Qt::blue)});
    return made;
}

struct Fixture {
    // The folder comes before the defaults because members are built in this order and the
    // defaults take their path from it.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    std::vector<int> reported;

    // The hook keeps a pointer to this fixture, so a flow must not move after its fixture is gone;
    // the tests declare the fixture first. With stored false the flow gets no key, though it still
    // gets the defaults.
    std::unique_ptr<OnboardingFlow> flow(int count, std::optional<qint64> start = std::nullopt, bool stored = true)
    {
        auto made = std::make_unique<OnboardingFlow>(steps(count), stored ? std::optional(key) : std::nullopt, start,
                                                     &defaults);
        made->onChange = [this](int index) { reported.push_back(index); };
        return made;
    }
};

} // namespace

TEST(OnboardingFlow, StartsAtTheGivenOrStoredStepBroughtIntoTheList)
{
    struct Case {
        int steps;
        std::optional<qint64> stored;
        std::optional<qint64> start;
        int index;
    };
    // A given start wins over a stored step: 4 stored with start 2 gives 2. Either is clamped to
    // the list: 7 of 5 steps gives 4, -3 gives 0, and start 9 of 6 gives 5. An empty list gives 0.
    for (const Case& c : {Case{5, std::nullopt, std::nullopt, 0}, Case{5, 7, std::nullopt, 4},
                          Case{5, -3, std::nullopt, 0}, Case{5, 4, 2, 2}, Case{5, 3, std::nullopt, 3},
                          Case{6, std::nullopt, 9, 5}, Case{0, 3, std::nullopt, 0}, Case{0, std::nullopt, 2, 0}}) {
        Fixture f;
        if (c.stored)
            f.defaults.setValue(key, *c.stored);
        const auto flow = f.flow(c.steps, c.start);
        EXPECT_EQ(flow->index(), c.index) << c.steps << " " << c.stored.value_or(-99) << " " << c.start.value_or(-99);
        EXPECT_EQ(flow->furthest(), c.index);
        // Nothing is written or reported at creation.
        EXPECT_TRUE(f.reported.empty());
        // -99 means no value on both sides. A clamped step is not written back: after 7 is read as
        // 4, the defaults still hold 7.
        EXPECT_EQ(f.defaults.value(key).toInteger(-99), c.stored.value_or(-99));
    }
}

TEST(OnboardingFlow, MovesOutsideTheListOrPastItsEndsDoNothing)
{
    struct Case {
        const char* name;
        int steps;
        std::optional<qint64> start;
        std::function<void(OnboardingFlow&)> move;
    };
    for (const Case& c : {Case{"next on the last", 5, 4, [](OnboardingFlow& f) { f.next(); }},
                          Case{"back on the first", 5, 0, [](OnboardingFlow& f) { f.back(); }},
                          Case{"go below", 5, 2, [](OnboardingFlow& f) { f.go(-1); }},
                          Case{"go beyond", 5, 2, [](OnboardingFlow& f) { f.go(5); }},
                          Case{"next in an empty list", 0, std::nullopt, [](OnboardingFlow& f) { f.next(); }},
                          Case{"restart of an empty list", 0, std::nullopt, [](OnboardingFlow& f) { f.restart(); }}}) {
        Fixture f;
        const auto flow = f.flow(c.steps, c.start);
        const int before = flow->index();
        QSignalSpy moved(flow.get(), &OnboardingFlow::indexChanged);
        c.move(*flow);
        EXPECT_EQ(flow->index(), before) << c.name;
        EXPECT_EQ(moved.count(), 0) << c.name;
        EXPECT_TRUE(f.reported.empty()) << c.name;
        EXPECT_FALSE(f.defaults.contains(key)) << c.name;
    }
    Fixture f;
    const auto empty = f.flow(0);
    // Index 0 of an empty list counts as the first step but not as the last.
    EXPECT_FALSE(empty->isLast());
    EXPECT_TRUE(empty->isFirst());
}

TEST(OnboardingFlow, AMoveStoresReportsAndRaisesTheFurthest)
{
    Fixture f;
    const auto flow = f.flow(5);
    QSignalSpy moved(flow.get(), &OnboardingFlow::indexChanged);
    QSignalSpy further(flow.get(), &OnboardingFlow::furthestChanged);
    flow->next();
    flow->next();
    flow->back();
    EXPECT_EQ(flow->index(), 1);
    EXPECT_EQ(flow->furthest(), 2);
    EXPECT_EQ(f.reported, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(f.defaults.value(key).toInteger(), 1);
    EXPECT_EQ(moved.count(), 3);
    // The index runs 0, 1, 2, 1, so the furthest step rises to 1 and then 2, and the way back
    // leaves it there.
    EXPECT_EQ(further.count(), 2);
    // The current step chosen again: stored and reported again, observers not told.
    f.defaults.remove(key);
    // The key was removed just before, so the 1 found below must come from this call.
    flow->go(1);
    EXPECT_EQ(f.reported.back(), 1);
    EXPECT_EQ(f.reported.size(), 4u);
    EXPECT_EQ(f.defaults.value(key).toInteger(-1), 1);
    EXPECT_EQ(moved.count(), 3);
}

TEST(OnboardingFlow, HooksLimitWhereTheFlowMayGo)
{
    Fixture f;
    // Starting at 4 makes steps 0 to 4 reached, so among those a refusal is the hooks' doing.
    const auto flow = f.flow(6, 4);
    flow->canOpen = [](int i) { return i != 3; };
    flow->canGoBack = [](int i) { return i != 2; };
    EXPECT_FALSE(flow->isReachable(3));
    EXPECT_TRUE(flow->isReachable(2));
    EXPECT_FALSE(flow->isReachable(5)); // not reached yet
    flow->go(3);
    EXPECT_EQ(flow->index(), 4);
    flow->go(2);
    // From 2 the next step is 3, which canOpen refuses.
    flow->next();
    EXPECT_EQ(flow->index(), 2);
    flow->back();
    EXPECT_EQ(flow->index(), 2);
    // go does not ask canGoBack: step 2 refuses back() yet lets go(1) through.
    flow->go(1);
    EXPECT_EQ(flow->index(), 1);
    EXPECT_EQ(f.reported, (std::vector<int>{2, 1}));
}

TEST(OnboardingFlow, RestartForgetsProgressUnlessTheFirstStepIsClosed)
{
    for (const bool firstOpens : {true, false}) {
        Fixture f;
        const auto flow = f.flow(6, 4);
        flow->canOpen = [firstOpens](int i) { return i != 0 || firstOpens; };
        QSignalSpy further(flow.get(), &OnboardingFlow::furthestChanged);
        flow->restart();
        // Progress falls from 4 to 0 even when step 0 is closed and the index has to stay at 4.
        EXPECT_EQ(flow->furthest(), 0) << firstOpens;
        EXPECT_EQ(further.count(), 1);
        EXPECT_EQ(flow->index(), firstOpens ? 0 : 4);
        EXPECT_EQ(f.reported, firstOpens ? std::vector<int>{0} : std::vector<int>{});
        // -1 means nothing is stored: the start step was not written, and a refused restart writes
        // nothing either.
        EXPECT_EQ(f.defaults.value(key).toInteger(-1), firstOpens ? 0 : -1);
    }
}

TEST(OnboardingFlow, FinishedRemovesTheStoredStepOnly)
{
    Fixture f;
    {
        const auto flow = f.flow(5);
        flow->go(3);
        flow->finished();
        EXPECT_EQ(flow->index(), 3);
        EXPECT_EQ(flow->furthest(), 3);
        EXPECT_EQ(f.reported, (std::vector<int>{3}));
        EXPECT_FALSE(f.defaults.contains(key));
    }
    // A new flow over the same defaults begins at 0, as no step is stored any more.
    EXPECT_EQ(f.flow(5)->index(), 0);
    // Without a key the flow stores nothing, so finishing it touches nothing.
    f.defaults.setValue(key, 2);
    const auto unkeyed = f.flow(5, std::nullopt, false);
    unkeyed->go(4);
    unkeyed->finished();
    EXPECT_EQ(f.defaults.value(key).toInteger(), 2);
}
