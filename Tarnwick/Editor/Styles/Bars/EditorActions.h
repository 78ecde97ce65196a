#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// The window's commands that the bottom bar runs: copy the rendered picture, save it, pin it,
// and the file to drag out (none when there is nothing to drag).
struct EditorActions {
    std::function<void()> copy;
    std::function<void()> save;
    std::function<void()> pin;
    std::function<std::optional<QString>()> dragFile;
};

} // namespace tarnwick
