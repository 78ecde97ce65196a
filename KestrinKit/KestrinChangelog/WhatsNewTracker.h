#pragma once

#include "KestrinKit/KestrinChangelog/Changelog.h"

#include <QString>

#include <optional>

namespace kestrin {

class UserDefaults;

// Where the version whose news the user has seen is remembered: a key of the user
// defaults ("kestrinkit.whatsNew.lastSeenVersion" for the application).
struct WhatsNewTracker {
    UserDefaults* defaults = nullptr;
    QString key;

    static inline const QString standardKey = QStringLiteral("kestrinkit.whatsNew.lastSeenVersion");

    // The stored text; none when the key holds no text.
    std::optional<QString> lastSeenVersion() const;
    // The released releases newer than the stored version, up to `current`; none when
    // nothing is stored.
    QList<ChangelogRelease> pending(const Changelog& changelog, const QString& current) const;
    void markSeen(const QString& version) const;
};

} // namespace kestrin
