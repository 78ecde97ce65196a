#pragma once

#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"

namespace tarnwick {

// Text and code reading through Tesseract (with leptonica) and zxing-cpp: the module
// brackwen-text, opened at the first reading. VisionTextRecognizer::Readers::live() calls it.
struct TextPlugin {
    static constexpr kestrin::PluginName name{"brackwen-text.so", "brackwen_text_plugin", 1};

    int version;
    // Tesseract engines for the lines and the transcript (one set of them), zxing-cpp for
    // the codes.
    VisionTextRecognizer::Readers (*readers)();
};

} // namespace tarnwick
