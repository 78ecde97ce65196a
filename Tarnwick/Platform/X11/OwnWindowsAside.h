#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QList>
#include <QRect>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace kestrin {
class PanelsAside;
}

namespace tarnwick {

class XcbConnection;

// Keeps our own panels (pins, cards, toasts) out of what X11 captures: sets aside those
// that meet the areas (kestrin::PanelsAside) and waits until the server has taken their
// windows off the screen and what lay below has been drawn again. Still captures, the
// scrolling capture and recordings hold the answer for as long as they take pictures.
class OwnWindowsAside {
public:
    // Whatever lies below has repainted once nothing has been drawn over the panels' places
    // for quietTime; a client that never repaints is waited for until settleLimit.
    static constexpr std::chrono::milliseconds quietTime{20};
    static constexpr std::chrono::milliseconds settleLimit{500};

    OwnWindowsAside() = delete;

    // A caller that must see what lay below drawn again may wait longer than settleLimit.
    static QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> setAside(XcbConnection& x, QList<GlobalRect> areas,
                                                                      std::chrono::milliseconds limit = settleLimit);
    // A global rectangle in Qt's screen coordinates, rounded outwards.
    static QRect screenRect(const GlobalRect& rect);
};

} // namespace tarnwick
