/*
 * Reads and writes one string under the tracker's key, and turns the stored version into a range
 * of releases. Without defaults, reading gives nothing stored and writing has no effect.
 */
#include "KestrinKit/KestrinChangelog/WhatsNewTracker.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

namespace kestrin {

std::optional<QString> WhatsNewTracker::lastSeenVersion() const
{
    if (!defaults)
        return std::nullopt;
    const QJsonValue value = defaults->value(key);
    // A value of another JSON type counts as nothing stored; an empty string still counts as
    // stored.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QList<ChangelogRelease> WhatsNewTracker::pending(const Changelog& changelog, const QString& current) const
{
    const std::optional<QString> stored = lastSeenVersion();
    if (!stored)
        return {};
    return changelog.releasesAfter(*stored, current);
}

void WhatsNewTracker::markSeen(const QString& version) const
{
    if (defaults)
        defaults->setValue(key, version);
}

} // namespace kestrin
