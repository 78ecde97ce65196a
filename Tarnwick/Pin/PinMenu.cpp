/*
 * Builds the context menu of one pin from the state the window has at that moment. Each action
 * made here is wrapped so that it first asks the controller whether the pin is still among its
 * pins, and touches the window only then. Enabled and checked states are read once while building,
 * so a menu that stays open does not follow later changes.
 */
#include "Tarnwick/Pin/PinMenu.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/MenuBackground.h"
#include "Tarnwick/Pin/PinController.h"
#include "Tarnwick/Pin/PinText.h"
#include "Tarnwick/Pin/PinWindow.h"
#include "Tarnwick/SharedUI/ClosureMenuItem.h"

#include <QCoreApplication>

#include <cmath>

namespace tarnwick::PinMenu {

std::unique_ptr<QMenu> make(PinWindow& window)
{
    auto menu = std::make_unique<QMenu>();
    kestrin::MenuBackground::keepOpaque(*menu);
    // The window may be gone when an entry runs (an earlier entry closed it): each entry
    // finds it again through the controller.
    PinController& owner = window.owner();
    PinWindow* const pin = &window;
    // Compares addresses only, so the question can be asked even when the window no longer exists.
    const auto alive = [&owner, pin] { return owner.pins().contains(pin); };
    const auto add = [&](const QString& title, std::function<void()> action) {
        QAction* item = ClosureMenuItem::make(title, [alive, action = std::move(action)] {
            if (alive())
                action();
        }, *menu);
        menu->addAction(item);
        return item;
    };

    add(pinText("Copy"), [pin] { pin->copy(); });
    add(pinText("Save As…"), [pin] { pin->saveAs(); });
    add(pinText("Annotate"), [&owner, pin] { owner.edit(*pin); })->setEnabled(owner.canEdit(window.item()));
    menu->addSeparator();

    QMenu* opacity = menu->addMenu(pinText("Opacity"));
    for (const double value : {1.0, 0.75, 0.5, 0.25}) {
        QAction* item = ClosureMenuItem::make(QStringLiteral("%1 %").arg(int(std::lround(value * 100))),
                                              [alive, pin, value] {
                                                  if (alive())
                                                      pin->setOpacity(value);
                                              },
                                              *opacity);
        item->setCheckable(true);
        // A tolerance instead of equality, as a faded pin rarely sits exactly on a level: 0.749
        // checks 75 %, while 0.73 checks nothing.
        item->setChecked(std::abs(window.panel().windowOpacity() - value) < 0.01);
        opacity->addAction(item);
    }
    QAction* selectText = add(pinText("Select Text"), [pin] { pin->toggleTextSelection(); });
    selectText->setCheckable(true);
    selectText->setChecked(window.isSelectingText());
    // This entry exists only while text selection is on, and it stays disabled until a word is
    // selected.
    if (window.isSelectingText()) {
        QAction* copyText = add(pinText("Copy Text"), [pin] { pin->pinCopySelection(); });
        copyText->setEnabled(window.hasSelectedText());
    }
    add(pinText("Click Through (Lock)"), [pin] { pin->setLocked(true); });
    menu->addSeparator();
    add(pinText("Close"), [&owner, pin] { owner.close(*pin); });
    add(pinText("Close All Pins"), [&owner] { owner.perform(PinCommand::closeAll()); });
    return menu;
}

} // namespace tarnwick::PinMenu
