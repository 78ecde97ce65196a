#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;
class QWindow;

namespace kestrin {

// Floating panels stay above every ordinary window, our own ones included: the window manager
// keeps them in a layer of their own. An ordinary window of ours that comes up, or is brought
// to the front, while a panel that wants it (PanelBehaviour::beneathNewWindows: a recording's
// frame and bars) is on screen joins that layer on top, so that it shows whole and takes the
// keys. It leaves the layer once it is hidden, once no such panel is on screen any more, or
// once another program has the focus. Main thread.
class WindowsOverPanels : public QObject {
    Q_OBJECT
public:
    // The one watcher, made on first use; it watches every window of the application.
    static WindowsOverPanels& instance();

    // Lifts the window now when it is an ordinary window and such a panel is on screen.
    static void bringForward(QWidget* window);
    // Whether the window (a top-level one) is lifted above the panels.
    static bool isLifted(const QWidget* window);
    static bool anyLifted();
    // Whether an ordinary window would be lifted if it came up now.
    static bool panelsBeneathNewWindows();

    // For FloatingPanel: a panel went off screen; lifted windows may leave the layer.
    static void panelHidden();

signals:
    // A first window was lifted, or the last one let go.
    void liftedChanged(bool anyLifted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowsOverPanels();

    // A window on screen goes into the panels' layer.
    void lift(QWidget* window);
    void remember(QWidget* window);
    void forget(QWidget* window);
    // Every lifted window on screen goes back among the other programs' windows.
    void lowerAll();
    void setLifted(std::vector<QPointer<QWidget>> lifted);
    void focusChanged(QWindow* focus);

    std::vector<QPointer<QWidget>> m_lifted;
};

} // namespace kestrin
