/*
 * Turns the style of painted text into a JSON object and back, using the same four key names in
 * both directions, so a key renamed in one function must be renamed in the other.
 */
#include "Tarnwick/Editor/Session/PictureTextStyle.h"

#include <cmath>

namespace tarnwick {

namespace {

QString L(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

QJsonObject PictureTextStyle::toJson() const
{
    return {
        {L("pointSize"), pointSize},
        {L("weight"), rawValue(weight)},
        {L("color"), color.toJson()},
        {L("alignment"), rawValue(alignment)},
    };
}

std::optional<PictureTextStyle> PictureTextStyle::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue size = object.value(L("pointSize"));
    const auto weight = fromRawValue<PixelText::Weight>(object.value(L("weight")).toString());
    const auto color = RGBA::fromJson(object.value(L("color")));
    const auto alignment = fromRawValue<PixelText::Alignment>(object.value(L("alignment")).toString());
    // The size must be a real JSON number, so "13" in quotes is refused. One bad field rejects the
    // whole style instead of mixing in defaults, and a finite size is returned as read, without
    // limits.
    if (!size.isDouble() || !std::isfinite(size.toDouble()) || !weight || !color || !alignment)
        return std::nullopt;
    return PictureTextStyle{size.toDouble(), *weight, *color, *alignment};
}

} // namespace tarnwick
