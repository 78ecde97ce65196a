#include "Tarnwick/CaptureLibrary/DeliveryThreads.h"

namespace tarnwick {

namespace {

// A thread raises itself once; the pool keeps its threads, so this is once per thread.
thread_local bool raised = false;

} // namespace

DeliveryThreads::DeliveryThreads(ThreadPriority priority) : m_priority(std::move(priority))
{
    m_pool.setObjectName(QStringLiteral("Delivery"));
    m_pool.setMaxThreadCount(maxThreads);
    m_pool.setExpiryTimeout(-1);
}

DeliveryThreads::~DeliveryThreads()
{
    m_pool.waitForDone();
}

void DeliveryThreads::raiseCurrentThread()
{
    if (raised)
        return;
    raised = true;
    const PriorityRaise raise = m_priority.raise(ProcessThreads::current());
    const std::lock_guard lock(m_mutex);
    if (!m_firstRaise)
        m_firstRaise = raise;
}

std::optional<PriorityRaise> DeliveryThreads::firstRaise() const
{
    const std::lock_guard lock(m_mutex);
    return m_firstRaise;
}

} // namespace tarnwick
