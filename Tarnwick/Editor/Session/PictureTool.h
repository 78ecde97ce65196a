#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarnwick {

// The tools of picture mode, which edit the pixels of the picture itself.
enum class PictureTool { select, eraser, text, eyedropper };

template <>
struct EnumTraits<PictureTool> {
    static constexpr std::array cases{
        std::pair{PictureTool::select, std::string_view("select")},
        std::pair{PictureTool::eraser, std::string_view("eraser")},
        std::pair{PictureTool::text, std::string_view("text")},
        std::pair{PictureTool::eyedropper, std::string_view("eyedropper")},
    };
};

namespace pictureTools {

QString title(PictureTool tool);
QChar key(PictureTool tool);
std::optional<PictureTool> forKey(QStringView key);

} // namespace pictureTools

} // namespace tarnwick
