#pragma once

#include <QByteArrayView>

#include <optional>

// The two facts the decoder takes from a picture's EXIF data: how it is to be turned and the
// resolution it was stored at. Only the first directory (IFD0) is read, which is where both live.
namespace tarnwick::ExifTags {

struct Facts {
    // 1 ... 8 as EXIF numbers them; 1 (as stored) when absent or out of range.
    int orientation = 1;
    // Horizontal resolution in dots per inch, when one is given in inches or centimetres.
    std::optional<double> dotsPerInch;

    friend bool operator==(const Facts&, const Facts&) = default;
};

// From the TIFF structure that EXIF data is ("II" or "MM", 42, the offset of IFD0 ...); nothing
// when the bytes are no such structure. Entries that point outside the bytes are skipped.
std::optional<Facts> read(QByteArrayView tiff);

// The same from a JPEG APP1 segment's data, which starts with "Exif\0\0".
std::optional<Facts> readApp1(QByteArrayView segment);

} // namespace tarnwick::ExifTags
