#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace tarnwick {

class HistoryActions;
class HistoryModel;

// The context menu of one tile, by the item's kind. Every entry acts on the clicked item,
// except "Remove from History", which takes the whole selection when the clicked tile is in it.
class HistoryMenu {
public:
    HistoryMenu() = delete;

    // The entries' titles in order, an empty text for each separator.
    static QStringList titles(const CaptureItem& item);
    static std::unique_ptr<QMenu> make(const CaptureItem& item, const HistoryModel& model,
                                       const HistoryActions& actions, QWidget* parent);
    // What "Remove from History" removes.
    static QList<CaptureItem> removal(const CaptureItem& clicked, const HistoryModel& model);
};

} // namespace tarnwick
