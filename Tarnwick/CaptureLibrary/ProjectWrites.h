#pragma once

#include <QHash>
#include <QUrl>

#include <mutex>

namespace tarnwick {

// Tickets that keep an older save of a capture's edit data from landing after a newer one.
// Each save takes a ticket on the main thread, in call order; its write happens only while
// that ticket is still the newest for the project, checked and written under one lock, so
// project writes never overlap. Entries live as long as the library; numbers only grow.
class ProjectWrites {
public:
    // The next number for the project (the first is 1).
    qint64 ticket(const QUrl& project);

    // Runs the write, holding the lock, when the ticket is still the newest for the project;
    // answers whether it ran.
    template <typename Write>
    bool writeIfLatest(const QUrl& project, qint64 ticket, Write&& write)
    {
        std::lock_guard guard(m_lock);
        if (m_latest.value(project) != ticket)
            return false;
        write();
        return true;
    }

private:
    std::mutex m_lock;
    QHash<QUrl, qint64> m_latest;
};

} // namespace tarnwick
