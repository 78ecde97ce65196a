#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Settings/QuickAccessSettings.h"

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace tarnwick {

class ThumbnailViewDelegate;

// One thumbnail card as the controller drives it: a window that slides in, moves, counts
// down to its own close and slides out. The controller owns it; the tests give it fakes.
class QuickAccessCard {
public:
    virtual ~QuickAccessCard() = default;

    virtual const CaptureItem& item() const = 0;
    virtual const std::optional<QImage>& thumbnail() const = 0;
    // The file dragged out or opened: the saved copy, or a shareable copy once known.
    virtual const std::optional<QUrl>& shareFile() const = 0;
    virtual void setShareFile(const std::optional<QUrl>& file) = 0;

    // Global points, y down.
    virtual GlobalRect frame() const = 0;
    virtual void present(const GlobalRect& frame, QuickAccessSettings::Corner corner) = 0;
    virtual void animate(const GlobalRect& frame, double alpha) = 0;
    // nullopt fades the card in place.
    virtual void dismiss(std::optional<bool> slideLeft) = 0;
    // Hidden cards keep their frame and keep counting down.
    virtual void setShown(bool shown) = 0;

    // Below 1: never closes by itself.
    virtual void setAutoClose(qint64 seconds, std::function<void()> onFire) = 0;
    // Restarts the countdown in full.
    virtual void scheduleClose() = 0;
    virtual void cancelClose() = 0;
    // True while its context menu is open; the menu's closing restarts the countdown.
    virtual bool isMenuOpen() const = 0;
    // Keeps the card from closing by itself until the menu, about to be shown, has closed.
    virtual void holdOpen(QMenu& menu) = 0;

    // The view's delegate; the card keeps it alive.
    virtual void setBridge(std::shared_ptr<ThumbnailViewDelegate> bridge) = 0;

    // The same capture with a changed record (after a save).
    virtual void update(const CaptureItem& item) = 0;
    // The picture itself changed.
    virtual void replace(const CaptureItem& item, const std::optional<QImage>& thumbnail) = 0;
};

} // namespace tarnwick
