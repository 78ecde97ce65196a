#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QString>
#include <QStringView>

namespace tarnwick {

// Format of saved still captures. The stored raw value of jpeg is "jpeg", its file extension "jpg".
enum class ImageFormat { png, jpeg, heic, avif };

template <>
struct EnumTraits<ImageFormat> {
    static constexpr std::array cases{
        std::pair{ImageFormat::png, std::string_view("png")},
        std::pair{ImageFormat::jpeg, std::string_view("jpeg")},
        std::pair{ImageFormat::heic, std::string_view("heic")},
        std::pair{ImageFormat::avif, std::string_view("avif")},
    };
};

QString fileExtension(ImageFormat format);
QString typeIdentifier(ImageFormat format);
bool supportsQuality(ImageFormat format);

// The format a file already named with this extension (no leading dot) is written in;
// any extension that is not a known image format gives png.
ImageFormat imageFormatFromFileExtension(QStringView extension);

} // namespace tarnwick
