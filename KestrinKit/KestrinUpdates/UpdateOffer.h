#pragma once

#include "KestrinKit/KestrinUpdates/FeedItem.h"

#include <QString>

namespace kestrin {

// A newer version, downloaded and its signature verified: ready to be handed to the desktop.
struct UpdateOffer {
    FeedItem item;
    QString packagePath;

    bool operator==(const UpdateOffer&) const = default;
};

} // namespace kestrin
