#pragma once

#include "KestrinKit/KestrinUpdates/UpdateError.h"
#include "KestrinKit/KestrinUpdates/UpdateOffer.h"

#include <functional>

namespace kestrin {

// What the user sees of update checks. Main thread.
class UpdatePresenting {
public:
    virtual ~UpdatePresenting() = default;

    // A check the user asked for found nothing newer than the running version.
    virtual void showUpToDate(const QString& currentVersion) = 0;
    // A check the user asked for failed.
    virtual void showFailure(const UpdateError& error) = 0;
    // A verified update with its news; the user installs it (the package is handed to the
    // desktop), shows it in its folder or lets it be. `finished` runs once the window goes.
    virtual void offer(const UpdateOffer& offer, const QString& currentVersion, std::function<void()> finished) = 0;
};

} // namespace kestrin
