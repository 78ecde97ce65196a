/*
 * Forwards what happens on one card's view to the shared controller, adding the card's id. The
 * controller is checked on each call, because a view can still report events after it is gone;
 * calls that return something then give a neutral answer.
 */
#include "Tarnwick/QuickAccess/CardBridge.h"

#include "Tarnwick/QuickAccess/QuickAccessController.h"

#include <QMenu>

namespace tarnwick {

void CardBridge::copy(bool keepOpen)
{
    if (m_controller)
        m_controller->copy(m_id, keepOpen);
}

void CardBridge::saveOrReveal()
{
    if (m_controller)
        m_controller->saveOrReveal(m_id);
}

void CardBridge::close()
{
    if (m_controller)
        m_controller->close(m_id);
}

void CardBridge::trash()
{
    if (m_controller)
        m_controller->trash(m_id);
}

void CardBridge::edit()
{
    if (m_controller)
        m_controller->edit(m_id);
}

bool CardBridge::canEdit()
{
    return m_controller && m_controller->canEdit(m_id);
}

void CardBridge::pin()
{
    if (m_controller)
        m_controller->pin(m_id);
}

void CardBridge::hoverChanged(bool isHovered)
{
    if (m_controller)
        m_controller->hoverChanged(m_id, isHovered);
}

std::optional<QUrl> CardBridge::dragFile()
{
    return m_controller ? m_controller->dragFile(m_id) : std::nullopt;
}

// A drop that was taken closes the card just as close() does.
void CardBridge::fileDropped()
{
    if (m_controller)
        m_controller->close(m_id);
}

void CardBridge::swipedAway(bool left)
{
    if (m_controller)
        m_controller->close(m_id, left);
}

// This one carries no id: it toggles visibility through a command instead of acting on this card.
void CardBridge::swipedDown()
{
    if (m_controller)
        m_controller->perform(QuickAccessCommand::toggleVisibility());
}

// The caller gets an empty menu, not null, when the controller is gone.
std::unique_ptr<QMenu> CardBridge::menu()
{
    return m_controller ? m_controller->menu(m_id) : std::make_unique<QMenu>();
}

} // namespace tarnwick
