#pragma once

#include <QObject>

#include <functional>

namespace kestrin {

// Runs a call once on the next turn of the event loop, however often it was asked for on
// this one: a burst of changes costs one sync. Asked for while the call runs, it comes again
// on the turn after. Nothing is called once this is gone, so an owner keeps it as a member.
class NextTurn {
public:
    explicit NextTurn(std::function<void()> call);
    NextTurn(const NextTurn&) = delete;
    NextTurn& operator=(const NextTurn&) = delete;

    void request();
    bool isPending() const { return m_pending; }

private:
    std::function<void()> m_call;
    bool m_pending = false;
    // The queued call is posted to this object and goes with it.
    QObject m_context;
};

} // namespace kestrin
