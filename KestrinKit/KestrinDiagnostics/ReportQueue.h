#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace kestrin {

// Envelopes waiting for delivery, one file each in a folder, so that reports written
// while the server cannot be reached (or just before a crash) go out later. Holds at
// most `capacity` items; beyond that the oldest are dropped. Safe on any thread.
class ReportQueue {
public:
    struct Item {
        QString path;
        QByteArray envelope;
    };

    // A file larger than this is no envelope of ours; it is dropped unread.
    static constexpr qint64 maxEnvelopeBytes = 16 * 1024 * 1024;

    ReportQueue(QString folder, int capacity);

    // False when the envelope could not be written.
    bool push(const QByteArray& envelope);
    std::optional<Item> oldest() const;
    // False when the file is still there.
    bool remove(const Item& item);
    int count() const;

private:
    QStringList namesLocked() const;

    const QString m_folder;
    const int m_capacity;
    mutable std::mutex m_lock;
    quint64 m_sequence = 0;
};

} // namespace kestrin
