#pragma once

#include "Tarnwick/CaptureUI/OverlayAppearance.h"
#include "Tarnwick/CaptureUI/OverlayMode.h"
#include "Tarnwick/CaptureUI/OverlayPanels.h"
#include "Tarnwick/CaptureUI/OverlayResult.h"
#include "Tarnwick/Core/Geometry/AreaSelection.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Geometry/WindowInfo.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/X11/DisplaySnapshot.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

class KeyboardGrab;
class OverlayView;

// The selection overlay: a frozen picture of every display, on which the user drags an
// area or clicks a window. Holds the selection state of all displays at once, turns the
// views' mouse and key events into changes of it and ends with one OverlayResult. Each
// display's panel shows an OverlayView, which draws from this state. Main thread only.
class OverlayController final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(OverlayResult)>;
    using CursorMover = std::function<void(GlobalPoint)>;

    // A drag must reach this far (points, along its longer axis) to select anything.
    static constexpr double minimumDrag = 3;

    // snapshots: one per display, the display under the mouse first; windows: front to back.
    OverlayController(QList<DisplaySnapshot> snapshots, QList<WindowInfo> windows, CoordinateSpace space,
                      OverlayMode mode, OverlayAppearance appearance, Completion completion);
    ~OverlayController() override;

    // Activate the application on the first press (the capture will open the editor).
    void setActivatesOnClick(bool activates) { m_activatesOnClick = activates; }
    bool activatesOnClick() const { return m_activatesOnClick; }
    // How the jump to the next display moves the pointer.
    void setCursorMover(CursorMover mover) { m_moveCursor = std::move(mover); }
    // Where the panels come from and go back to; without it the overlay makes its own and
    // drops them at the end.
    void setPanels(OverlayPanels* panels) { m_panelSource = panels; }

    // Takes the pointer position, then puts up one panel per display that has a screen and
    // holds the keyboard. Without any panel the selection ends as cancelled.
    void show(std::optional<GlobalPoint> cursor);
    // The state of show() without any panel (for a caller that draws it elsewhere).
    void prepare(std::optional<GlobalPoint> cursor);
    // Readies each display's panel in `panels` with a view of this overlay as it stands,
    // drawn off the screen (OverlayPanels::prepare), so that the first selection finds what
    // its views draw with loaded. Takes no keyboard and ends nothing; the views keep what
    // they show when the overlay goes.
    void rehearse(OverlayPanels& panels);

    // Closes everything and hands the result to the completion; only the first call counts.
    void finish(OverlayResult result);

    // The area as it will be cut: fitted, square or centred as the modifiers say, clipped
    // to the display where the drag began; nothing before a drag.
    std::optional<GlobalRect> selectedRect() const;

    // Events of the views, in global points. Keys are Qt key codes (KeyCode); command is
    // Ctrl on this desktop.
    void mouseMoved(GlobalPoint to);
    void mouseDown(GlobalPoint at);
    void mouseDragged(GlobalPoint to, bool shift, bool option);
    void mouseUp(GlobalPoint at);
    void keyDown(int key, bool isRepeat, bool shift, bool command);
    void keyUp(int key);
    void modifiersChanged(bool shift, bool option);

    void nudge(int key, double step, bool resizing);
    void jumpToNextDisplay();

    OverlayMode mode() const { return m_mode; }
    std::optional<GlobalPoint> cursor() const { return m_cursor; }
    const std::optional<WindowInfo>& hoveredWindow() const { return m_hoveredWindow; }
    const std::optional<AreaSelection>& selection() const { return m_selection; }
    const std::optional<DisplaySnapshot>& selectionSnapshot() const { return m_selectionSnapshot; }
    bool isSquare() const { return m_isSquare; }
    bool isFromCenter() const { return m_isFromCenter; }
    int aspect() const { return m_aspect; }
    bool isMoving() const { return m_isMoving; }
    const OverlayAppearance& appearance() const { return m_appearance; }
    const CoordinateSpace& space() const { return m_space; }
    const QList<DisplaySnapshot>& snapshots() const { return m_snapshots; }
    bool isFinished() const { return m_isFinished; }

    QList<kestrin::FloatingPanel*> panels() const;
    QList<OverlayView*> views() const;

    // Called by each view after it has painted.
    void viewPainted(const OverlayView* view);

signals:
    // Every panel has painted its display once.
    void painted();
    // The overlay holds the keyboard: its keys reach it whatever has the focus.
    void keyboardHeld();

private:
    void openPanels();
    void closePanels();
    void observeScreens();
    void refresh();
    bool canFinishArea() const;
    void finishArea();
    std::optional<GlobalRect> selectionBounds() const;
    std::optional<WindowInfo> windowAt(std::optional<GlobalPoint> point) const;
    kestrin::FloatingPanel* panelAt(GlobalPoint point) const;

    OverlayMode m_mode;
    std::optional<GlobalPoint> m_cursor;
    std::optional<WindowInfo> m_hoveredWindow;
    std::optional<AreaSelection> m_selection;
    std::optional<DisplaySnapshot> m_selectionSnapshot;
    bool m_isSquare = false;
    bool m_isFromCenter = false;
    int m_aspect = 0;
    bool m_isMoving = false;
    OverlayAppearance m_appearance;
    bool m_activatesOnClick = false;
    CoordinateSpace m_space;
    QList<DisplaySnapshot> m_snapshots;
    QList<WindowInfo> m_windows;
    Completion m_completion;
    CursorMover m_moveCursor;
    QPointer<OverlayPanels> m_panelSource;
    std::unique_ptr<OverlayPanels> m_ownPanels;
    std::vector<OverlayPanels::Panel> m_panels;
    QList<QPointer<OverlayView>> m_views;
    QList<const OverlayView*> m_painted;
    std::unique_ptr<KeyboardGrab> m_keyboardGrab;
    bool m_isFinished = false;
    // Context of the screen-configuration connections while shown: deleting it ends them.
    std::unique_ptr<QObject> m_screensObserver;
    AppLog m_log{LogCategory::overlay};
};

} // namespace tarnwick
