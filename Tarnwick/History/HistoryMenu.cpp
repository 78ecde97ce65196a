/*
 * Builds a tile's context menu from one list of entries, each a title and the function it runs.
 * The titles and the finished menu both come from that list, so they cannot drift apart. The
 * functions hold copies of the item but plain pointers to the model and the actions, which must
 * therefore outlive the menu.
 */
#include "Tarnwick/History/HistoryMenu.h"

#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryText.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

namespace tarnwick {

namespace {

struct Entry {
    QString title;
    std::function<void()> run;  // none for a separator
    bool destructive = false;
};

// The model and actions may be null as long as no entry is run: building the list only stores the
// pointers, and they are followed when an entry is chosen.
QList<Entry> entries(const CaptureItem& item, const HistoryModel* model, const HistoryActions* actions)
{
    // The action is built together with the list and kept in the closure, so it carries the item
    // as it was when the menu was made.
    auto perform = [actions](AppAction action) {
        return [actions, action = std::move(action)] { actions->perform(action); };
    };
    QList<Entry> list;
    if (item.isRecording()) {
        list = {
            {historyText("Edit Video"), perform(AppAction::editor(EditorCommand::open(item)))},
            {historyText("Play"), [actions, item] { actions->play(item); }},
            {historyText("Copy"), [actions, item] { actions->copy(item); }},
            {historyText("Show Thumbnail"), perform(AppAction::quickAccess(QuickAccessCommand::show(item)))},
            {historyText("Export as GIF…"), [actions, item] { actions->exportGIF(item); }},
        };
    } else {
        list = {
            {historyText("Annotate"), perform(AppAction::editor(EditorCommand::open(item)))},
            {historyText("Copy"), [actions, item] { actions->copy(item); }},
            {historyText("Pin"), perform(AppAction::pin(PinCommand::pin(item)))},
            {historyText("Show Thumbnail"), perform(AppAction::quickAccess(QuickAccessCommand::show(item)))},
            {historyText("Recognize Text"), perform(AppAction::recognizeText(item))},
        };
    }
    list.append({QString(), {}});
    list.append({item.isSaved() ? historyText("Show in Folder") : historyText("Save"), [actions, item] { actions->showInFolder(item); }});
    list.append({historyText("Save As…"), [actions, item] { actions->saveAs(item); }});
    list.append({QString(), {}});
    // The selection is read when the entry is chosen, not when the menu is made.
    list.append({historyText("Remove from History"),
                 [actions, model, item] { actions->remove(HistoryMenu::removal(item, *model)); }, true});
    return list;
}

} // namespace

QStringList HistoryMenu::titles(const CaptureItem& item)
{
    QStringList titles;
    for (const Entry& entry : entries(item, nullptr, nullptr))
        titles.append(entry.title);
    return titles;
}

// With A and B selected, a click on A gives both and a click on C gives C alone, leaving the
// selection out of it.
QList<CaptureItem> HistoryMenu::removal(const CaptureItem& clicked, const HistoryModel& model)
{
    if (model.selection().contains(clicked.id()))
        return model.selectedItems();
    return {clicked};
}

std::unique_ptr<QMenu> HistoryMenu::make(const CaptureItem& item, const HistoryModel& model,
                                         const HistoryActions& actions, QWidget* parent)
{
    auto menu = std::make_unique<QMenu>(parent);
    for (const Entry& entry : entries(item, &model, &actions)) {
        // An empty function is what marks a separator; its title is empty too, and that is what
        // titles() reports for it.
        if (!entry.run) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        // With the menu as context, the connection and the closure's copy of the item go when the
        // menu does.
        QObject::connect(action, &QAction::triggered, menu.get(), entry.run);
        if (entry.destructive)
            action->setIcon(QIcon::fromTheme(QStringLiteral("user-trash")));
    }
    return menu;
}

} // namespace tarnwick
