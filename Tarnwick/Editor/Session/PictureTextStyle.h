#pragma once

#include "Tarnwick/EditorModel/Model/PixelText.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace tarnwick {

// The look of text painted into the picture.
struct PictureTextStyle {
    double pointSize = 13;
    PixelText::Weight weight = PixelText::Weight::regular;
    RGBA color = rgba::black;
    PixelText::Alignment alignment = PixelText::Alignment::left;

    QJsonObject toJson() const;
    // All four keys are required; nothing when one is missing or unreadable.
    static std::optional<PictureTextStyle> fromJson(const QJsonValue& value);

    friend bool operator==(const PictureTextStyle&, const PictureTextStyle&) = default;
};

} // namespace tarnwick
