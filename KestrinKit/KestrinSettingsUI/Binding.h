#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace kestrin {

// A two-way binding to one value that lives elsewhere (a field of a settings group): a
// control reads it, writes it at once when the user changes it, and follows changes made
// elsewhere through `observe`. Main thread.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    // Calls `changed` (in the context of `receiver`) whenever the value may have changed;
    // empty when the value never changes behind the control's back.
    std::function<QMetaObject::Connection(QObject* receiver, std::function<void()> changed)> observe;

    void follow(QObject* receiver, std::function<void()> changed) const
    {
        if (observe)
            observe(receiver, std::move(changed));
    }
};

} // namespace kestrin
