#pragma once

#include <QUrl>

#include <memory>
#include <optional>

class QMenu;

namespace tarnwick {

// What a thumbnail card's view reports; it decides nothing about the capture itself.
// Main thread, called from the event that causes it.
class ThumbnailViewDelegate {
public:
    virtual ~ThumbnailViewDelegate() = default;

    // keepOpen: Alt was held during the click.
    virtual void copy(bool keepOpen) = 0;
    virtual void saveOrReveal() = 0;
    virtual void close() = 0;
    virtual void trash() = 0;
    virtual void edit() = 0;
    // Whether edit() leads anywhere now.
    virtual bool canEdit() = 0;
    virtual void pin() = 0;
    virtual void hoverChanged(bool isHovered) = 0;
    // None: no drag now; the view asks again on the next move.
    virtual std::optional<QUrl> dragFile() = 0;
    virtual void fileDropped() = 0;
    virtual void swipedAway(bool left) = 0;
    virtual void swipedDown() = 0;
    // Never null.
    virtual std::unique_ptr<QMenu> menu() = 0;
};

} // namespace tarnwick
