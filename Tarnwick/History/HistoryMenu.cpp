#include "Tarnwick/History/HistoryMenu.h"

#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryModel.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

namespace tarnwick {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("History", source);
}

struct Entry {
    QString title;
    std::function<void()> run;  // none for a separator
    bool destructive = false;
};

QList<Entry> entries(const CaptureItem& item, const HistoryModel* model, const HistoryActions* actions)
{
    auto perform = [actions](AppAction action) {
        return [actions, action = std::move(action)] { actions->perform(action); };
    };
    QList<Entry> list;
    if (item.isRecording()) {
        list = {
            {text("Edit Video"), perform(AppAction::editor(EditorCommand::open(item)))},
            {text("Play"), [actions, item] { actions->play(item); }},
            {text("Copy"), [actions, item] { actions->copy(item); }},
            {text("Show Thumbnail"), perform(AppAction::quickAccess(QuickAccessCommand::show(item)))},
            {text("Export as GIF…"), [actions, item] { actions->exportGIF(item); }},
        };
    } else {
        list = {
            {text("Annotate"), perform(AppAction::editor(EditorCommand::open(item)))},
            {text("Copy"), [actions, item] { actions->copy(item); }},
            {text("Pin"), perform(AppAction::pin(PinCommand::pin(item)))},
            {text("Show Thumbnail"), perform(AppAction::quickAccess(QuickAccessCommand::show(item)))},
            {text("Recognize Text"), perform(AppAction::recognizeText(item))},
        };
    }
    list.append({QString(), {}});
    list.append({item.isSaved() ? text("Show in Folder") : text("Save"), [actions, item] { actions->showInFolder(item); }});
    list.append({text("Save As…"), [actions, item] { actions->saveAs(item); }});
    list.append({QString(), {}});
    list.append({text("Remove from History"),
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
        if (!entry.run) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        QObject::connect(action, &QAction::triggered, menu.get(), entry.run);
        if (entry.destructive)
            action->setIcon(QIcon::fromTheme(QStringLiteral("user-trash")));
    }
    return menu;
}

} // namespace tarnwick
