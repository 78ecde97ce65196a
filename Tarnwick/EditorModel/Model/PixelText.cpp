/*
 * Builds, measures, stores and hashes a text painted into the picture. Reading takes the fields in
 * turn and stops at the first that cannot be read, then clamps the numbers and hands them to the
 * constructor, which sets the lower limit of the scale. Writing passes the numbers through a
 * Writer and returns an error if one of them, or the colour, is not finite.
 */
#include "Tarnwick/EditorModel/Model/PixelText.h"

#include "Tarnwick/EditorModel/Model/DrawableRange.h"
#include "Tarnwick/EditorModel/Model/ModelJson.h"
#include "Tarnwick/EditorModel/Model/ModelLog.h"
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"

#include <cmath>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

// Older texts stored no scale; they were typed at the common zoom of two pixels a point.
constexpr double storedScaleDefault = 2;

double atLeastOne(double scale)
{
    // Written so that a NaN, for which the comparison is false, also gives 1; 0.5 and -3 give 1
    // too, and 2.5 stays.
    return scale > 1 ? scale : 1;
}

template <typename E>
ModelResult<E> exactCase(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isString()) {
        // An unknown text is an error, not a reason to fall back to a default, and so makes the
        // whole pixel text unreadable.
        if (const auto item = fromRawValue<E>(value.toString()))
            return *item;
    }
    return ModelJson::missing(key, L("one of its known texts"));
}

} // namespace

// The parameters share the members' names; inside each initializer's parentheses the parameter is
// meant, so atLeastOne() gets the value passed in.
PixelText::PixelText(Point origin, QString string, double fontSize, double scale, Weight weight, RGBA color,
                     Alignment alignment)
    : origin(origin),
      string(std::move(string)),
      fontSize(fontSize),
      scale(atLeastOne(scale)),
      weight(weight),
      color(color),
      alignment(alignment)
{ }

Rect PixelText::bounds() const
{
    // The size is asked of PixelTextLayout on each call and not kept here, so moving a text only
    // takes a new origin.
    return {origin, PixelTextLayout::size(*this)};
}

ModelResult<QJsonObject> PixelText::toJson() const
{
    ModelJson::Writer out;
    QJsonObject object{
        {L("origin"), out.point(origin)},
        {L("string"), string},
        {L("fontSize"), out.number(fontSize)},
        {L("scale"), out.number(scale)},
        {L("weight"), rawValue(weight)},
        {L("color"), color.toJson()},
        {L("alignment"), rawValue(alignment)},
    };
    // The colour does not go through `out`, so it is tested separately.
    if (!out.allFinite() || !isFinite(color))
        return ModelJson::notFinite(L("The pixel text"));
    return object;
}

ModelResult<PixelText> PixelText::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("A pixel text is not an object")};
    const QJsonObject object = value.toObject();
    TARNWICK_TRY(origin, ModelJson::point(object, L("origin")));
    TARNWICK_TRY(string, ModelJson::string(object, L("string")));
    TARNWICK_TRY(fontSize, ModelJson::number(object, L("fontSize")));
    double scale = storedScaleDefault;
    // Absent or null keeps the default of 2; a value of another type, such as "3", is an error.
    if (const QJsonValue stored = object.value(L("scale")); !stored.isUndefined() && !stored.isNull()) {
        TARNWICK_TRY(read, ModelJson::number(object, L("scale")));
        scale = read;
    }
    TARNWICK_TRY(weight, exactCase<Weight>(object, L("weight")));
    TARNWICK_TRY(color, RGBA::fromJson(object.value(L("color"))));
    TARNWICK_TRY(alignment, exactCase<Alignment>(object, L("alignment")));

    QStringList clamped;
    // The range comes first, then the constructor's floor: a scale of 50,000 becomes 10,000 and is
    // named, while 0.5 is in range, goes unnamed and is still raised to 1. Arguments in
    // parentheses are evaluated in no fixed order, so the order of names in the warning may vary.
    PixelText text(DrawableRange::point(origin, L("origin"), clamped), std::move(string),
                   DrawableRange::size(fontSize, L("fontSize"), clamped),
                   DrawableRange::size(scale, L("scale"), clamped), weight, color, alignment);
    if (!clamped.isEmpty())
        qCWarning(editorModelLog, "A pixel text held values beyond the drawable range (%s); they were clamped",
                  qPrintable(clamped.join(L(", "))));
    return text;
}

size_t qHash(const PixelText& text, size_t seed)
{
    seed = qHash(text.origin, seed);
    seed = ::qHash(text.string, seed);
    seed = hashCoordinate(text.fontSize, seed);
    seed = hashCoordinate(text.scale, seed);
    seed = qHash(text.weight, seed);
    seed = qHash(text.color, seed);
    return qHash(text.alignment, seed);
}

} // namespace tarnwick
