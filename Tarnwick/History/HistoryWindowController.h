#pragma once

#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryPreviews.h"

#include <QObject>

#include <memory>

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

class CardDesktop;
class HistoryLibrary;
class HistoryView;
class HistoryWindow;

// The entry point of the history browser: made once, on the first "Capture History", and
// kept. It owns the model, the actions and one window, built on first use and reused; the
// model follows the history only while the window is shown. The window's frame is kept in
// the user defaults under "History".
class HistoryWindowController final : public QObject {
    Q_OBJECT

public:
    static constexpr QStringView frameKey = u"History";

    HistoryWindowController(HistoryLibrary& library, CardDesktop& desktop, kestrin::UserDefaults& defaults,
                            HistoryActions::Perform perform,
                            HistoryPreviews::Decode decode = HistoryPreviews::liveDecode(), QObject* parent = nullptr);
    ~HistoryWindowController() override;

    void show();

    HistoryModel& model() { return *m_model; }
    // None before the first show().
    HistoryWindow* window() const { return m_window.get(); }
    HistoryView* view() const { return m_view; }

private:
    void makeWindow();
    void closed();

    kestrin::UserDefaults& m_defaults;
    std::unique_ptr<HistoryModel> m_model;
    HistoryActions m_actions;
    std::unique_ptr<HistoryWindow> m_window;
    HistoryView* m_view = nullptr;
};

} // namespace tarnwick
