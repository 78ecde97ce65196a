#pragma once

#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace tarnwick {

// HEIF and AVIF pictures through libheif and libavif, whose codecs (x265, aom, dav1d ...)
// weigh more than the rest of the application: the module brackwen-heif, opened on the
// first such picture. Decoded pictures are standard bitmaps, as ImageDecoder gives them.
struct HeifPlugin {
    static constexpr kestrin::PluginName name{"brackwen-heif.so", "brackwen_heif_plugin", 1};

    int version;
    // The primary picture; nothing when it is unreadable or over ImageDecoder's caps.
    std::optional<QImage> (*decode)(QByteArrayView data);
    // As ImageDecoder::thumbnail(), with the file's own thumbnail when it is large enough.
    std::optional<QImage> (*thumbnail)(QByteArrayView data, int maxPixels);
    // A standard bitmap encoded at quality 0 ... 1.
    std::optional<QByteArray> (*encodeHeic)(const QImage& standard, double quality);
    std::optional<QByteArray> (*encodeAvif)(const QImage& standard, double quality);
};

} // namespace tarnwick
