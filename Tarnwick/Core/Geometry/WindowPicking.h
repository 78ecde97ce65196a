#pragma once

#include "Tarnwick/Core/Geometry/RawWindow.h"
#include "Tarnwick/Core/Geometry/WindowInfo.h"

#include <QList>

#include <optional>

namespace tarnwick {

namespace WindowPicking {

// The windows the user may pick, in the input's order: ordinary, visible, at least
// 20 × 20 points, and not owned by `excludingPID` (our own overlay, panels and pins).
QList<WindowInfo> capturable(const QList<RawWindow>& windows, qint32 excludingPID);

// The first window of a front-to-back list under the point, so the front-most one.
std::optional<WindowInfo> window(GlobalPoint at, const QList<WindowInfo>& windows);

} // namespace WindowPicking

} // namespace tarnwick
