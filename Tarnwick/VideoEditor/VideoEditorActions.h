#pragma once

#include <functional>

namespace tarnwick {

// What the video editor's window does for its view.
struct VideoEditorActions {
    // The Save button and Ctrl+S.
    std::function<void()> save;
    // "Set Up Compression…" in the save-mode menu.
    std::function<void()> setUpCompression;
};

} // namespace tarnwick
