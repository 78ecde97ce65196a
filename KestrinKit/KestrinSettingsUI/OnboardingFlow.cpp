/*
 * Moves an index through a list of steps and tracks the furthest one reached. next(), back() and
 * restart() all pass through go(), which checks range and canOpen before it changes anything, then
 * emits the signals, stores the step and calls onChange, in that order.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <algorithm>

namespace kestrin {

OnboardingFlow::OnboardingFlow(QList<OnboardingStep> steps, std::optional<QString> storageKey,
                               std::optional<qint64> start, UserDefaults* defaults, QObject* parent)
    : QObject(parent), m_steps(std::move(steps)), m_storageKey(std::move(storageKey)), m_defaults(defaults)
{
    if (!m_defaults)
        m_storageKey.reset();
    qint64 wanted = 0;
    if (start)
        wanted = *start;
    else if (m_storageKey)
        wanted = m_defaults->value(*m_storageKey).toInteger(0);
    // With 4 steps a stored 7 becomes 3 and a -1 becomes 0. An empty list is skipped because its
    // upper bound of -1 would lie below the lower one.
    if (!m_steps.isEmpty())
        m_index = int(std::clamp<qint64>(wanted, 0, m_steps.size() - 1));
    m_furthest = m_index;
}

bool OnboardingFlow::isReachable(int index) const
{
    return index >= 0 && index <= m_furthest && canOpen(index);
}

void OnboardingFlow::go(int index)
{
    if (index < 0 || index >= m_steps.size())
        return;
    if (!canOpen(index))
        return;
    setIndex(index);
    setFurthest(std::max(m_furthest, index));
    // Choosing the current step again still stores and reports it.
    if (m_storageKey)
        m_defaults->setValue(*m_storageKey, index);
    if (onChange)
        onChange(index);
}

void OnboardingFlow::back()
{
    if (canGoBack(m_index))
        go(m_index - 1);
}

void OnboardingFlow::restart()
{
    // Lowered first, because go() can only raise it.
    setFurthest(0);
    go(0);
}

void OnboardingFlow::finished()
{
    if (m_storageKey)
        m_defaults->remove(*m_storageKey);
}

void OnboardingFlow::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit indexChanged(index);
}

void OnboardingFlow::setFurthest(int furthest)
{
    if (m_furthest == furthest)
        return;
    m_furthest = furthest;
    emit furthestChanged(furthest);
}

} // namespace kestrin
