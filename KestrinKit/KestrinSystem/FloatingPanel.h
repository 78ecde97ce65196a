#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace kestrin {

class FramePassThrough;
class WindowOutline;

// Where a panel stacks among the application's panels: a higher level stays above a lower
// one. Any value between the named ones is allowed.
enum class WindowLevel : int {
    floating = 3,
    mainMenu = 24,
    status = 25,
    popUpMenu = 101,
    screenSaver = 1000,
};

// What a panel lets the user do with it.
struct PanelBehaviour {
    bool focusable = false;  // can take key presses; never focused when false
    bool clickable = true;   // when false every click falls through to the window below
    bool shadow = false;     // a shadow is the compositor's; panels without one ask for none
    bool transient = false;  // also left out of pagers and workspace overviews
    bool movable = false;    // dragged by any part of its background
    bool resizable = false;  // resized by its edges
    // An ordinary window of ours that comes up while the panel is on screen (an alert, the
    // settings) goes above it, as the panels of a recording being set up or run want.
    bool beneathNewWindows = false;

    bool operator==(const PanelBehaviour&) const = default;
};

// Every transient surface that is not an ordinary window (overlays, toasts, countdowns,
// cards, pins, bars). A panel floats above ordinary windows, never activates the
// application when it appears, is on every desktop, stays out of the task bar and the
// window cycle, and survives being closed so that its owner can show it again. Where a
// compositor runs it is translucent; otherwise it is shaped to its outline.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // `frame` in Qt's screen coordinates.
    FloatingPanel(const QRect& frame, WindowLevel level, const PanelBehaviour& behaviour);
    ~FloatingPanel() override;

    WindowLevel level() const { return m_level; }
    const PanelBehaviour& behaviour() const { return m_behaviour; }
    // Decided at creation: whether a compositing manager ran then.
    bool isTranslucent() const { return m_translucent; }

    // The content's outline: a rectangle with corners of this radius (half the smaller side
    // gives a capsule or a circle). Wherever no compositor draws the corners transparent
    // (none runs now, or the panel is opaque) it becomes the panel's shape.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

    // The content fills the panel; the panel owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Shows the panel on top of its level without activating anything; panels of a higher
    // level stay above it.
    void orderFront();
    void orderOut();

    // A panel of the capture being taken (its overlay, bars, countdown) stays up while our
    // other panels are set aside for it (PanelsAside).
    void setPartOfCapture(bool part) { m_partOfCapture = part; }
    bool isPartOfCapture() const { return m_partOfCapture; }

    // Every live panel, the one last ordered front at the end.
    static const std::vector<FloatingPanel*>& stackingOrder();

    // For an owner that may let its panel go from inside the panel's own handlers (a click
    // on one of its buttons, its animation): the panel goes once control is back in the
    // event loop.
    struct LaterDeleter {
        void operator()(FloatingPanel* panel) const;
    };

    // Goes through PanelsAside: a panel set aside for a capture shows once it ends.
    void setVisible(bool visible) override;

    // Makes the panel catch the mouse again, or let every event fall through to the windows
    // below (an empty input shape, its window manager's frame included), while it is shown.
    void setClickable(bool clickable);

protected:
    void showEvent(QShowEvent* event) override;
    // A close of a panel held back for a capture hides nothing, yet it must not come back.
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyWindowManagerHints();
    Qt::Edges edgesAt(const QPoint& position) const;

    WindowLevel m_level;
    PanelBehaviour m_behaviour;
    bool m_translucent;
    WindowOutline* m_outline;  // owned by the panel
    qreal m_cornerRadius = 0;
    bool m_partOfCapture = false;
    QWidget* m_content = nullptr;
    std::unique_ptr<FramePassThrough> m_passThrough;
};

} // namespace kestrin
