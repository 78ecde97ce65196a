#pragma once

#include "Tarnwick/Editor/Styles/Bars/EditorActions.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QPushButton;

namespace tarnwick {

class DragHandle;
class EditorSession;
class HistoryButtons;
class ModeSwitch;

// The strip along the bottom of an editor window: undo, redo and the zoom percentage on the
// left; the mode switch in the middle, moving aside rather than come within 12 points of
// either side; on the right the share group (drag handle, Copy, Pin) and Save while
// annotating, Cancel and Done while editing the picture. Its minimum width is the narrowest
// its parts allow; the window takes it for its own. The window calls sync() when the session
// changes and show(magnification:) when the zoom does.
class BottomBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 48;
    static constexpr int margin = 12;

    BottomBar(EditorSession& session, EditorActions actions, QWidget* parent = nullptr);
    ~BottomBar() override;

    void sync();
    using QWidget::show;
    // The zoom button's title: the magnification as a whole percentage (1 gives "100%").
    void show(double magnification);
    // The zoom toggle between fitting the window and actual size; nothing while unset.
    std::function<void()> onZoom;

    // The views of the share group, in order: the drag handle's button, Copy, Pin.
    static QList<QWidget*> shareButtons(const EditorActions& actions, DragHandle& handle);

    HistoryButtons& history() const { return *m_history; }
    ModeSwitch& modeSwitch() const { return *m_modeSwitch; }
    DragHandle& dragHandle() const { return *m_dragHandle; }
    QPushButton* zoom() const { return m_zoom; }
    QWidget* marksActions() const { return m_marksActions; }
    QWidget* pictureActions() const { return m_pictureActions; }
    QWidget* leftGroup() const { return m_left; }
    QWidget* actionsGroup() const { return m_actionsGroup; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeModeSwitch();

    QPointer<EditorSession> m_session;
    EditorActions m_actions;
    std::unique_ptr<HistoryButtons> m_history;
    std::unique_ptr<ModeSwitch> m_modeSwitch;
    std::unique_ptr<DragHandle> m_dragHandle;
    QPushButton* m_zoom = nullptr;
    QWidget* m_marksActions = nullptr;
    QWidget* m_pictureActions = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_actionsGroup = nullptr;
    QHBoxLayout* m_row = nullptr;
};

} // namespace tarnwick
