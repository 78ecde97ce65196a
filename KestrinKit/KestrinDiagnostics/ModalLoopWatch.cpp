/*
 * Counts nested modal loops in one process-wide atomic counter: a Scope raises it when built and
 * lowers it when destroyed, and the static queries read it without a lock.
 */
#include "KestrinKit/KestrinDiagnostics/ModalLoopWatch.h"

namespace kestrin {

void ModalLoopWatch::Counter::start()
{
    m_started.exchange(true);
}

bool ModalLoopWatch::Counter::isStarted() const
{
    return m_started.load();
}

bool ModalLoopWatch::Counter::isInModalLoop() const
{
    return m_depth.load() > 0;
}

qint64 ModalLoopWatch::Counter::depth() const
{
    return m_depth.load();
}

void ModalLoopWatch::Counter::enter()
{
    if (m_started.load())
        m_depth.fetch_add(1);
}

void ModalLoopWatch::Counter::exit()
{
    // A loop that began before counting started ends without a matching entry: never below 0.
    qint64 depth = m_depth.load();
    // A failed exchange loads the current value into depth, so the test against 0 is made afresh;
    // with a plain fetch_sub two racing exits at depth 1 would leave -1.
    while (depth > 0 && !m_depth.compare_exchange_weak(depth, depth - 1)) { }
}

ModalLoopWatch::Scope::Scope()
    : Scope(ModalLoopWatch::shared())
{
}

ModalLoopWatch::Scope::Scope(Counter& counter)
    : m_counter(counter)
{
    m_counter.enter();
}

ModalLoopWatch::Scope::~Scope()
{
    m_counter.exit();
}

void ModalLoopWatch::start()
{
    shared().start();
}

bool ModalLoopWatch::isInModalLoop()
{
    return shared().isInModalLoop();
}

qint64 ModalLoopWatch::depth()
{
    return shared().depth();
}

ModalLoopWatch::Counter& ModalLoopWatch::shared()
{
    static Counter counter;
    return counter;
}

} // namespace kestrin
