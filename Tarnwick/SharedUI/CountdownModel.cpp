/*
 * Setters for the countdown's state: each stores the new value before emitting its signal, so a
 * slot already reads the new state, and an unchanged value emits nothing, which stops two-way
 * bindings from looping.
 */
#include "Tarnwick/SharedUI/CountdownModel.h"

namespace tarnwick {

void CountdownModel::setSeconds(int seconds)
{
    if (m_seconds == seconds)
        return;
    m_seconds = seconds;
    emit secondsChanged(seconds);
}

void CountdownModel::setTotal(int total)
{
    if (m_total == total)
        return;
    m_total = total;
    emit totalChanged(total);
}

void CountdownModel::setStarted(int started)
{
    if (m_started == started)
        return;
    m_started = started;
    emit startedChanged(started);
}

void CountdownModel::setCancelled(bool cancelled)
{
    if (m_cancelled == cancelled)
        return;
    m_cancelled = cancelled;
    emit cancelledChanged(cancelled);
}

} // namespace tarnwick
