/*
 * Tests the gate that decides whether a report may go out now, is held, or is dropped. Turning on
 * takes two steps: beginTurningOn() hands out a ticket, and finishTurningOn() with that ticket
 * opens the gate and releases the held items, unless a turn-off came in between. A table of step
 * lists checks single-threaded sequences and the state after each step. The last test repeats the
 * checks while eight threads admit items.
 */
#include "KestrinKit/KestrinDiagnostics/ReportGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace kestrin;

namespace {

using Gate = ReportGate<int>;
using Switch = Gate::Switch;

// One step of the reporter against the gate, with what it must answer.
struct Step {
    enum Kind { admit, begin, finish, off } kind;
    int value = 0;        // admit: the item; finish: the ticket
    bool answer = false;  // admit: admitted; begin: a ticket came; finish: items came
    std::vector<int> items = {};
};

// The steps run in order on a fresh gate; the last two fields are what the gate must hold
// afterwards.
struct Case {
    const char* name;
    std::vector<Step> steps;
    Switch finalSwitch;
    std::vector<int> finalQueue;
};

// Both ends are included: range(1, 20) gives 20 values.
std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i <= to; ++i)
        values.push_back(i);
    return values;
}

// One answer serves for all items. An item that is held and one that is dropped both answer false,
// so only a later finish step shows which it was.
std::vector<Step> admitting(std::vector<int> items, bool answer)
{
    std::vector<Step> steps;
    for (int item : items)
        steps.push_back({Step::admit, item, answer});
    return steps;
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Tickets count from 1 in each gate, so a finish step can name them as plain numbers. In the first
// case items 1 to 20 fill the queue, 21 finds no room, and finishing ticket 1 releases 1 to 20 in
// order. An answer of true with an empty list means the gate turned on with nothing held; false
// means the ticket was overtaken and the gate stays as it was.
const Case kCases[] = {
    {"held while undecided, 21st dropped, released oldest first",
     join({admitting(range(1, 21), false), {{Step::begin, 0, true}, {Step::finish, 1, true, range(1, 20)}}}),
     Switch::on, {}},
    {"on passes at once and never touches the queue",
     join({{{Step::begin, 0, true}, {Step::finish, 1, true, {}}}, admitting({7, 8}, true)}), Switch::on, {}},
    {"held items dropped by turn off; a later turn-on finds none",
     join({admitting({1, 2, 3}, false), {{Step::off}, {Step::begin, 0, true}, {Step::finish, 1, true, {}}}}),
     Switch::on, {}},
    {"second begin without finish yields no ticket",
     {{Step::admit, 5, false}, {Step::begin, 0, true}, {Step::begin, 0, false}}, Switch::undecided, {5}},
    {"begin, off, finish with the first ticket: overtaken",
     {{Step::admit, 5, false}, {Step::begin, 0, true}, {Step::off}, {Step::finish, 1, false}}, Switch::off, {}},
    {"turn-on from off drops reports until it finishes",
     {{Step::off}, {Step::begin, 0, true}, {Step::admit, 9, false}, {Step::finish, 1, true, {}}, {Step::admit, 10, true}},
     Switch::on, {}},
    {"begin while on yields no ticket",
     {{Step::begin, 0, true}, {Step::finish, 1, true, {}}, {Step::begin, 0, false}}, Switch::on, {}},
    {"a newer turn-on after off wins over the older ticket",
     {{Step::begin, 0, true}, {Step::off}, {Step::begin, 0, true}, {Step::finish, 1, false}, {Step::finish, 2, true, {}}},
     Switch::on, {}},
};

} // namespace

TEST(ReportGateTests, StateMachine)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first case depends on this capacity, as its 21st item has to be the first without
        // room.
        Gate gate(20);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (step.kind) {
            case Step::admit:
                EXPECT_EQ(gate.admit(step.value), step.answer);
                break;
            case Step::begin:
                EXPECT_EQ(gate.beginTurningOn().has_value(), step.answer);
                break;
            case Step::finish: {
                const auto items = gate.finishTurningOn(quint64(step.value));
                ASSERT_EQ(items.has_value(), step.answer);
                if (items) {
                    EXPECT_EQ(*items, step.items);
                }
                break;
            }
            case Step::off:
                gate.turnOff();
                break;
            }
            // These rules must hold after every step and not just at the end: the queue stays
            // within capacity, only an undecided gate holds items, and a turn-on under way carries
            // the latest ticket.
            const auto state = gate.state();
            EXPECT_LE(state.queue.size(), gate.capacity());
            if (state.current != Switch::undecided) {
                EXPECT_TRUE(state.queue.empty());
            }
            if (state.turningOn) {
                EXPECT_EQ(*state.turningOn, state.nextTicket);
            }
        }
        EXPECT_EQ(gate.current(), c.finalSwitch);
        EXPECT_EQ(gate.state().queue, c.finalQueue);
    }
}

TEST(ReportGateTests, TurnOffAnswersWhatWasBefore)
{
    Gate gate(3);
    EXPECT_EQ(gate.turnOff(), Switch::undecided);
    const auto ticket = gate.beginTurningOn();
    ASSERT_TRUE(ticket);
    EXPECT_EQ(gate.turnOff(), Switch::off) << "a turn-on under way is not on yet";
    // The turn-off above has overtaken the first ticket, so a new one is needed to get the gate
    // on.
    gate.finishTurningOn(*gate.beginTurningOn());
    EXPECT_EQ(gate.turnOff(), Switch::on);
}

// Reports from many threads while the main thread switches: every item is either handed
// back exactly once (admitted while on, or released by a turn-on) or dropped, never
// twice, and the invariants hold at every look.
TEST(ReportGateTests, ManyThreadsNeverLoseTheInvariants)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    ReportGate<int> gate(20);
    std::atomic<bool> go{false};
    std::vector<std::atomic<int>> seen(kThreads * kPerThread);
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                // Gives each item a number of its own, which is also its index in seen: thread 2
                // at i = 3 has 10003, and the numbers run from 0 to 39999.
                const int item = t * kPerThread + i;
                if (gate.admit(item))
                    ++seen[item];
            }
        });
    }
    go = true;
    // Violations are counted and checked after the join. A failed ASSERT inside the loop would
    // leave the test with threads still running, and destroying a joinable std::thread ends the
    // process.
    int violations = 0;
    for (int round = 0; round < 2000; ++round) {
        // Gives no ticket while the gate is on. Round 0 is overtaken, round 1 turns the gate on,
        // rounds 2 to 5 get no ticket, and the turn-off at the end of round 5 lets round 6 begin
        // again.
        if (const auto ticket = gate.beginTurningOn()) {
            if (round % 3 == 0)
                gate.turnOff(); // overtaken
            if (const auto released = gate.finishTurningOn(*ticket)) {
                for (int item : *released)
                    ++seen[item];
            }
        }
        // The rules are checked on one copy while other threads go on admitting, so state() has to
        // take all its fields at a single moment.
        const auto state = gate.state();
        if (state.queue.size() > 20 || (state.current != Switch::undecided && !state.queue.empty())
            || (state.turningOn && *state.turningOn != state.nextTicket))
            ++violations;
        if (round % 5 == 0)
            gate.turnOff();
    }
    for (std::thread& thread : reporters)
        thread.join();
    EXPECT_EQ(violations, 0);
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_LE(seen[i].load(), 1) << "item " << i << " was handed back twice";
}
