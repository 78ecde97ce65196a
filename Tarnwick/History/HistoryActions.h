#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <functional>

namespace tarnwick {

class CardDesktop;
class HistoryLibrary;

// What the user asks of past captures in the history window: play, export as GIF, copy,
// show in the file manager (saving first when needed), save as, and remove. Requests of
// other features go to `perform` as AppActions. Failures are told through Feedback; the
// model is never touched: the library's change notice brings every change back. Main thread.
class HistoryActions {
public:
    using Perform = std::function<void(const AppAction&)>;

    HistoryActions(HistoryLibrary& library, CardDesktop& desktop, Perform perform);

    // Each returns at once; what waits runs as its own task.
    QCoro::Task<> play(CaptureItem item) const;
    QCoro::Task<> exportGIF(CaptureItem item) const;
    QCoro::Task<> copy(CaptureItem item) const;
    QCoro::Task<> showInFolder(CaptureItem item) const;
    QCoro::Task<> saveAs(CaptureItem item) const;
    // One after another; the first failure stops, and it and the rest stay in the history.
    QCoro::Task<> remove(QList<CaptureItem> items) const;
    // A recording plays; anything else goes to the editor.
    void open(const CaptureItem& item) const;
    void perform(const AppAction& action) const { m_perform(action); }

private:
    HistoryLibrary& m_library;
    CardDesktop& m_desktop;
    Perform m_perform;
    AppLog m_log{LogCategory::app};
};

} // namespace tarnwick
