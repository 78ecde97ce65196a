#pragma once

#include "tests/support/PrivateDesktop.h"

#include <QPoint>
#include <QRect>
#include <QStringList>

#include <optional>

namespace brackwen::testing {

// Runs xdotool against the desktop and waits for it; its exit code, or -1.
int xdotool(const PrivateDesktop& desktop, const QStringList& arguments, QByteArray* output = nullptr);

// Where the window is on the desktop, as xdotool reports it; none when xdotool cannot tell
// (the window has gone, or the id is not a window).
std::optional<QRect> windowGeometry(const PrivateDesktop& desktop, const QString& id);

// How a drag moves the pointer: in steps with pauses (seconds), as a hand does, so that
// whatever watches the motion sees it.
struct DragPace {
    int steps = 6;
    double pause = 0.03;
    double beforeRelease = 0.1;
};

// Presses the first button at `from`, moves to `to`, presses the keys while still holding
// it and lets go; xdotool's exit code.
int drag(const PrivateDesktop& desktop, QPoint from, QPoint to, const DragPace& pace = {},
         const QStringList& keysWhileHeld = {});

} // namespace brackwen::testing
