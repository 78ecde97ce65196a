#include "KestrinKit/KestrinSystem/NextTurn.h"

namespace kestrin {

NextTurn::NextTurn(std::function<void()> call) : m_call(std::move(call)) {}

void NextTurn::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        &m_context, [this] {
            // Cleared first: a request from within the call is one for the next turn.
            m_pending = false;
            m_call();
        },
        Qt::QueuedConnection);
}

} // namespace kestrin
