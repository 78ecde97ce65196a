#pragma once

#include "Tarnwick/QuickAccess/ThumbnailViewDelegate.h"

#include <QPointer>
#include <QUuid>

namespace tarnwick {

class QuickAccessController;

// Passes one card's view events on to the controller with the card's id; does nothing once
// the controller is gone.
class CardBridge final : public ThumbnailViewDelegate {
public:
    CardBridge(QuickAccessController* controller, const QUuid& id) : m_controller(controller), m_id(id) { }

    void copy(bool keepOpen) override;
    void saveOrReveal() override;
    void close() override;
    void trash() override;
    void edit() override;
    bool canEdit() override;
    void pin() override;
    void hoverChanged(bool isHovered) override;
    std::optional<QUrl> dragFile() override;
    void fileDropped() override;
    void swipedAway(bool left) override;
    void swipedDown() override;
    std::unique_ptr<QMenu> menu() override;

private:
    QPointer<QuickAccessController> m_controller;
    QUuid m_id;
};

} // namespace tarnwick
