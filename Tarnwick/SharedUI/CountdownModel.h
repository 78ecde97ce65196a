#pragma once

#include <QObject>

namespace tarnwick {

// What the countdown shows. Every setter signals only a real change. Main thread only.
class CountdownModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int seconds() const { return m_seconds; }
    // The length of the whole countdown: the time the ring takes to drain.
    int total() const { return m_total; }
    // Raised by one at every start; the view restarts its ring when it changes.
    int started() const { return m_started; }
    bool isCancelled() const { return m_cancelled; }

    void setSeconds(int seconds);
    void setTotal(int total);
    void setStarted(int started);
    void setCancelled(bool cancelled);

signals:
    void secondsChanged(int seconds);
    void totalChanged(int total);
    void startedChanged(int started);
    void cancelledChanged(bool cancelled);

private:
    int m_seconds = 0;
    int m_total = 0;
    int m_started = 0;
    bool m_cancelled = false;
};

} // namespace tarnwick
