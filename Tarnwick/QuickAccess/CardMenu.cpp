/*
 * Builds a card's context menu from the controller's state at the moment it is asked for. An entry
 * holds the card's id and a guarded pointer to the controller, not the card itself, so a choice
 * made later goes through the controller, which looks the card up again. The enabled flags are
 * computed once here and do not follow a save that finishes while the menu is open.
 */
#include "Tarnwick/QuickAccess/CardMenu.h"

#include "KestrinKit/KestrinSystem/MenuBackground.h"
#include "Tarnwick/QuickAccess/QuickAccessController.h"
#include "Tarnwick/QuickAccess/QuickAccessText.h"
#include "Tarnwick/SharedUI/ClosureMenuItem.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace tarnwick {

namespace {

constexpr qsizetype maxApplications = 12;

// Runs the call only while the controller is there; the call itself skips a closed card.
QAction* item(QMenu& menu, const QString& title, QuickAccessController& controller,
              std::function<void(QuickAccessController&)> call, bool enabled = true)
{
    // The closure can outlast the controller; QPointer then reads as null and the choice does
    // nothing.
    QPointer<QuickAccessController> target(&controller);
    QAction* action = ClosureMenuItem::make(
        title,
        [target, call = std::move(call)] {
            if (target)
                call(*target);
        },
        menu);
    action->setEnabled(enabled);
    menu.addAction(action);
    return action;
}

} // namespace

std::unique_ptr<QMenu> CardMenu::make(const QUuid& id, QuickAccessController& controller)
{
    auto menu = std::make_unique<QMenu>();
    kestrin::MenuBackground::keepOpaque(*menu);
    QMenu& m = *menu;
    const bool recording = controller.isRecording(id);
    const bool saved = controller.isSaved(id);
    // A card whose capture the history could not take works on its saved file only. A menu
    // without a card is built as for a capture in the history.
    const bool stored = !controller.card(id) || controller.isInHistory(id);
    item(m, recording ? quickAccessText("Edit Video") : quickAccessText("Annotate"), controller, [id](auto& c) { c.edit(id); },
         controller.canEdit(id));
    if (recording)
        item(m, quickAccessText("Open"), controller, [id](auto& c) { c.open(id); });
    if (!recording) {
        item(m, quickAccessText("Pin"), controller, [id](auto& c) { c.pin(id); }, stored);
        item(m, quickAccessText("Recognize Text"), controller, [id](auto& c) { c.recognizeText(id); }, stored);
    }
    item(m, quickAccessText("Copy"), controller, [id](auto& c) { c.copy(id, false); }, stored);
    // Alt-click on Copy is often the window manager's; the menu offers the same.
    item(m, quickAccessText("Copy and Keep Open"), controller, [id](auto& c) { c.copy(id, true); }, stored);
    // Save and Show in Folder exclude each other: an unsaved capture in the history enables Save,
    // a saved one enables Show in Folder.
    item(m, quickAccessText("Save"), controller, [id](auto& c) { c.save(id); }, !saved && stored);
    item(m, quickAccessText("Save As…"), controller, [id](auto& c) { c.saveAs(id); }, stored);
    if (recording)
        item(m, quickAccessText("Export as GIF…"), controller, [id](auto& c) { c.exportGIF(id); }, stored);
    if (!recording) {
        const auto card = controller.card(id);
        // A missing card counts as not scaled. A capture in the history at scale 2 enables the
        // entry; one at scale 1 has nothing to reduce and leaves it grey.
        const bool scaled = card && card->item().record.scale > 1;
        item(m, quickAccessText("Scale to 1x"), controller,
             [id](auto& c) { c.transform(id, QuickAccessController::Transform::scaleTo1x); }, scaled && stored);
        item(m, quickAccessText("Flip Horizontally"), controller,
             [id](auto& c) { c.transform(id, QuickAccessController::Transform::flip); }, stored);
    }
    m.addAction(openWithItem(id, controller, m));
    item(m, quickAccessText("Show in Folder"), controller, [id](auto& c) { c.saveOrReveal(id); }, saved);
    m.addSeparator();
    item(m, quickAccessText("Move to Trash"), controller, [id](auto& c) { c.trash(id); }, stored);
    item(m, quickAccessText("Close"), controller, [id](auto& c) { c.close(id); });
    return menu;
}

QAction* CardMenu::openWithItem(const QUuid& id, QuickAccessController& controller, QMenu& menu)
{
    // Parented to the menu and so freed with it, along with the action that menuAction() returns
    // below.
    auto* submenu = new QMenu(quickAccessText("Open With"), &menu);
    // There may be no file to offer yet; the recording flag then lets the desktop pick a type to
    // look up.
    const QList<CardDesktop::Application> applications =
        controller.desktop().applications(controller.dragFile(id), controller.isRecording(id));
    // mid() clamps to the list: 15 applications give the first 12 in the desktop's order, 3 give
    // all 3, and none gives an empty submenu.
    for (const CardDesktop::Application& application : applications.mid(0, maxApplications)) {
        // The application is captured by value because the list ends with this method, before a
        // choice is made.
        QAction* entry = item(*submenu, application.name, controller,
                              [id, application](auto& c) { c.open(id, application); });
        entry->setIcon(application.icon);
    }
    return submenu->menuAction();
}

} // namespace tarnwick
