#include "KestrinKit/KestrinDiagnostics/ReportQueue.h"

#include "KestrinKit/KestrinDiagnostics/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <chrono>

namespace kestrin {

namespace {
const QString kSuffix = QStringLiteral(".envelope");
}

ReportQueue::ReportQueue(QString folder, int capacity)
    : m_folder(std::move(folder))
    , m_capacity(capacity)
{
}

QStringList ReportQueue::namesLocked() const
{
    // Names begin with a zero-padded time and sequence, so name order is age order.
    return QDir(m_folder).entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
}

bool ReportQueue::push(const QByteArray& envelope)
{
    const std::lock_guard lock(m_lock);
    // Envelopes carry the log's tail: private to the user, as the log itself is.
    if (!QFileInfo::exists(m_folder)) {
        if (!QDir().mkpath(m_folder))
            return false;
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Nanoseconds, so that queues of two launches (or two clients) interleave by age too.
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    const QString name = QStringLiteral("%1-%2-%3%4")
                             .arg(now, 20, 10, QLatin1Char('0'))
                             .arg(m_sequence++, 10, 10, QLatin1Char('0'))
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8), kSuffix);
    QSaveFile file(QDir(m_folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(envelope) != envelope.size() || !file.commit())
        return false;
    const QStringList names = namesLocked();
    for (qsizetype i = 0; i < names.size() - m_capacity; ++i)
        QFile::remove(QDir(m_folder).filePath(names[i]));
    return true;
}

std::optional<ReportQueue::Item> ReportQueue::oldest() const
{
    const std::lock_guard lock(m_lock);
    for (const QString& name : namesLocked()) {
        const QString path = QDir(m_folder).filePath(name);
        const RegularFile file = RegularFile::openForReading(path);
        if (file.size() <= maxEnvelopeBytes) {
            if (std::optional<QByteArray> envelope = file.read(0, maxEnvelopeBytes))
                return Item{path, std::move(*envelope)};
        }
        // Unreadable, oversized, or a link, FIFO or device: it would block the queue for good.
        QFile::remove(path);
    }
    return std::nullopt;
}

bool ReportQueue::remove(const Item& item)
{
    const std::lock_guard lock(m_lock);
    return QFile::remove(item.path) || !QFile::exists(item.path);
}

int ReportQueue::count() const
{
    const std::lock_guard lock(m_lock);
    return int(namesLocked().size());
}

} // namespace kestrin
