#pragma once

#include "Tarnwick/Editor/Styles/Popover/ColorPanel.h"
#include "Tarnwick/Editor/Styles/Previews/StylePreview.h"

namespace tarnwick {

// What every editor window's style controls share for the life of the process: the preview
// cache and the one colour panel. Kept beside the tool-style store by whoever owns that.
struct StyleResources {
    StylePreview previews;
    ColorPanel colorPanel;
};

} // namespace tarnwick
