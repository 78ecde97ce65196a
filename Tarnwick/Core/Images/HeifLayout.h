#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSize>

#include <optional>

// What a HEIF or AVIF file declares about the pictures that libheif composes from others (a
// grid of tiles, an overlay), read from the item boxes alone. libheif allocates such a picture
// at the size its own data gives before it looks for the tiles, so the decoder checks these
// sizes first.
namespace tarnwick::HeifLayout {

struct Composed {
    QSize size;
    int tiles = 0; // rows x columns of a grid; 0 for an overlay

    friend bool operator==(const Composed&, const Composed&) = default;
};

// Every grid and overlay item of the file, in the order of its item information; nothing when
// the boxes that locate them cannot be read.
std::optional<QList<Composed>> composedPictures(QByteArrayView file);

// Whether every coded picture (AV1 or HEVC) of the file has data to decode: libheif hands an
// item of no extents on to dav1d, which refuses it, and loses the buffer it made for it.
bool codedPicturesHaveData(QByteArrayView file);

} // namespace tarnwick::HeifLayout
