#pragma once

#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QString>

#include <optional>

namespace tarnwick {

// The proportions the crop bar offers.
enum class CropRatio { free, original, square, fourThree, threeTwo, sixteenNine, nineSixteen, fourFive };

template <>
struct EnumTraits<CropRatio> {
    static constexpr std::array cases{
        std::pair{CropRatio::free, std::string_view("free")},
        std::pair{CropRatio::original, std::string_view("original")},
        std::pair{CropRatio::square, std::string_view("square")},
        std::pair{CropRatio::fourThree, std::string_view("fourThree")},
        std::pair{CropRatio::threeTwo, std::string_view("threeTwo")},
        std::pair{CropRatio::sixteenNine, std::string_view("sixteenNine")},
        std::pair{CropRatio::nineSixteen, std::string_view("nineSixteen")},
        std::pair{CropRatio::fourFive, std::string_view("fourFive")},
    };
};

namespace cropRatios {

QString title(CropRatio ratio);
// Width over height; nothing for free, and for original of a picture without height.
std::optional<double> value(CropRatio ratio, Size imageSize);

} // namespace cropRatios

} // namespace tarnwick
