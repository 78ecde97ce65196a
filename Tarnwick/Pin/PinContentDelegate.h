#pragma once

#include <QMenu>

#include <memory>

namespace tarnwick {

// What a pin's view reports to its window. Distances are in points of Qt's screen
// coordinates (y down).
class PinContentDelegate {
public:
    virtual ~PinContentDelegate() = default;

    virtual void pinClose() = 0;
    virtual void pinEdit() = 0;
    // A precise (touchpad) scroll: a positive delta lowers the opacity.
    virtual void pinFade(double delta) = 0;
    virtual void pinZoom(double factor) = 0;
    virtual void pinResetSize() = 0;
    virtual void pinMove(double dx, double dy) = 0;
    virtual std::unique_ptr<QMenu> pinMenu() = 0;
    // Ctrl+C: the selected text, when text is being selected.
    virtual void pinCopySelection() = 0;
};

} // namespace tarnwick
