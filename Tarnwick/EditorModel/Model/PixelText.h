#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/RawEnum.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tarnwick {

// Text painted into the picture itself (a pixel edit), as opposed to a text label drawn over
// it. It is laid out in points and drawn magnified by `scale`, pixels of the picture per
// point, so that it looks as it did at the zoom the user typed it at.
struct PixelText {
    enum class Weight { regular, medium, semibold, bold };
    enum class Alignment { left, center, right };

    // The top-left corner of the text's box, in pixels.
    Point origin;
    // May hold line breaks; empty text draws nothing.
    QString string;
    // Pixels of the picture.
    double fontSize = 0;
    // At least 1 when made or read; a plain field all the same.
    double scale = 1;
    Weight weight = Weight::regular;
    RGBA color;
    Alignment alignment = Alignment::left;

    PixelText() = default;
    // A scale of 1 or less (or not a number) is stored as 1, so pointSize never divides by zero.
    PixelText(Point origin, QString string, double fontSize, double scale, Weight weight, RGBA color,
              Alignment alignment);

    // The font size in points.
    double pointSize() const { return fontSize / scale; }
    // At the origin, of the measured size (PixelTextLayout::size).
    Rect bounds() const;

    // All seven keys, always; fails when a number is not finite.
    ModelResult<QJsonObject> toJson() const;
    // Strict but for "scale": missing or null reads as 2, and 1 or less as 1. Weight and
    // alignment texts must match exactly.
    static ModelResult<PixelText> fromJson(const QJsonValue& value);

    friend bool operator==(const PixelText&, const PixelText&) = default;
};

size_t qHash(const PixelText& text, size_t seed = 0);

template <>
struct EnumTraits<PixelText::Weight> {
    static constexpr std::array cases{
        std::pair{PixelText::Weight::regular, std::string_view("regular")},
        std::pair{PixelText::Weight::medium, std::string_view("medium")},
        std::pair{PixelText::Weight::semibold, std::string_view("semibold")},
        std::pair{PixelText::Weight::bold, std::string_view("bold")},
    };
};

template <>
struct EnumTraits<PixelText::Alignment> {
    static constexpr std::array cases{
        std::pair{PixelText::Alignment::left, std::string_view("left")},
        std::pair{PixelText::Alignment::center, std::string_view("center")},
        std::pair{PixelText::Alignment::right, std::string_view("right")},
    };
};

} // namespace tarnwick
