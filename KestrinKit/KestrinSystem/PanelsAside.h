#pragma once

#include <QList>
#include <QPointer>
#include <QRect>

#include <vector>

namespace kestrin {

class FloatingPanel;

// Our own panels kept off the screen while a capture is taken (X11 captures the screen as
// shown). Those that meet any of the areas are hidden at once, and one that comes up over
// an area while the set-aside holds waits for its end. Panels that belong to the capture
// itself (FloatingPanel::isPartOfCapture) are never touched. At the end each comes back in
// its stacking order, unless its owner hid it meanwhile or another set-aside still holds
// it. Main thread.
class PanelsAside {
public:
    // Areas in Qt's screen coordinates.
    explicit PanelsAside(QList<QRect> areas);
    ~PanelsAside();
    PanelsAside(const PanelsAside&) = delete;
    PanelsAside& operator=(const PanelsAside&) = delete;

    // The panels on screen that a set-aside of these areas would hide, bottom first.
    static QList<FloatingPanel*> meeting(const QList<QRect>& areas);
    // Whether any set-aside holds now.
    static bool isHolding();

    const QList<QRect>& areas() const { return m_areas; }
    // What comes back at the end, bottom first.
    QList<FloatingPanel*> panels() const;

private:
    friend class FloatingPanel;
    // For FloatingPanel: a panel about to show; true when a set-aside keeps it back.
    static bool holdsBack(FloatingPanel& panel);
    // For FloatingPanel: its owner hid it, so no set-aside brings it back.
    static void forget(const FloatingPanel& panel);

    bool meets(const FloatingPanel& panel) const;
    void keep(FloatingPanel& panel);

    QList<QRect> m_areas;
    std::vector<QPointer<FloatingPanel>> m_panels;
};

} // namespace kestrin
