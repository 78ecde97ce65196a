#pragma once

#include "KestrinKit/KestrinUpdates/UpdateTransfer.h"

#include <QString>

#include <chrono>

namespace kestrin {

// What the build and the application tell the update checks.
struct UpdatesConfiguration {
    // The built-in feed address and the base64 Ed25519 key; checks stay off without both.
    QString feedURL;
    QString publicKey;
    // Whether automatic checks are on before the user chose.
    bool automaticByDefault = false;
    QString currentVersion;
    // Where verified packages are kept.
    QString downloadFolder;
    // The first automatic check waits this long after start, out of the launch's way.
    std::chrono::milliseconds firstCheckDelay{60'000};
    UpdateTransfer::Limits feedLimits{.maxBytes = 1 << 20};
    UpdateTransfer::Limits packageLimits{.maxBytes = qint64(512) << 20};
};

} // namespace kestrin
