/*
 * Writes one mark as JSON, reads it back, hashes it and turns freehand points into a smoothed
 * path. Reading is strict about the id, shape, color and line width, where the first failure ends
 * it, and lenient about the style, pointer and smoothing, which stay empty when they cannot be
 * read. Values beyond the drawable range are clamped along the way and their names gathered into a
 * single warning, so such a mark still loads.
 */
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/EditorModel/Geometry/PathSmoothing.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/DrawableRange.h"
#include "Tarnwick/EditorModel/Model/ModelJson.h"
#include "Tarnwick/EditorModel/Model/ModelLog.h"

#include <cmath>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

// "outlineStyle" when it holds a string; else the older "style" inside an arrow shape.
std::optional<LineStyle> lineStyleOf(const QJsonObject& object)
{
    const QJsonValue outline = object.value(L("outlineStyle"));
    // A string here settles the matter: if readStyle cannot read it, the older key is not tried.
    if (outline.isString())
        return readStyle<LineStyle>(outline);
    // toObject() gives an empty object for a value of any other kind, so a mark without an arrow
    // simply fails the next check.
    const QJsonValue arrow = object.value(L("shape")).toObject().value(L("arrow"));
    if (!arrow.isObject())
        return std::nullopt;
    const QJsonValue older = arrow.toObject().value(L("style"));
    return older.isString() ? readStyle<LineStyle>(older) : std::nullopt;
}

// A pointer object; else the older bare tip point with its kind in "pointerStyle".
std::optional<Pointer> pointerOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(L("pointer"));
    if (auto pointer = Pointer::fromJson(value))
        return pointer.value();
    const auto tip = ModelJson::point(value);
    if (!tip)
        return std::nullopt;
    const auto kind = readStyle<PointerKind>(object.value(L("pointerStyle")));
    // An older point with no readable kind becomes a pointer of kind arrow.
    return Pointer{*tip, kind.value_or(PointerKind::arrow)};
}

} // namespace

VectorPath Annotation::strokePath(const QList<Point>& points) const
{
    return PathSmoothing::path(points, smoothing.value_or(StrokeSmoothing::normal), lineWidth);
}

ModelResult<QJsonObject> Annotation::toJson() const
{
    TARNWICK_TRY(shapeJson, shape.toJson());
    ModelJson::Writer out;
    QJsonObject object{
        {L("id"), ModelJson::uuidText(id)},
        {L("shape"), shapeJson},
        {L("color"), color.toJson()},
        {L("lineWidth"), out.number(lineWidth)},
    };
    // Tested after the object is built, because out learns of a bad number only when number() is
    // called. The color is written without out and so needs its own test.
    if (!out.allFinite() || !isFinite(color))
        return ModelJson::notFinite(L("The mark"));
    if (lineStyle)
        object.insert(L("outlineStyle"), styleJson(*lineStyle));
    if (pointer) {
        TARNWICK_TRY(pointerJson, pointer->toJson());
        object.insert(L("pointer"), pointerJson);
    }
    if (smoothing)
        object.insert(L("smoothing"), styleJson(*smoothing));
    return object;
}

ModelResult<Annotation> Annotation::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("A mark is not an object")};
    const QJsonObject object = value.toObject();
    TARNWICK_TRY(id, ModelJson::uuid(object, L("id")));
    QStringList clamped;
    TARNWICK_TRY(shape, Shape::fromJson(object.value(L("shape")), &clamped));
    TARNWICK_TRY(color, RGBA::fromJson(object.value(L("color"))));
    TARNWICK_TRY(lineWidth, ModelJson::number(object, L("lineWidth")));

    Annotation mark{id, std::move(shape), color, DrawableRange::size(lineWidth, L("lineWidth"), clamped),
                    lineStyleOf(object), pointerOf(object), std::nullopt};
    // Done before the warning below, which names the clamped values of shape, line width and
    // pointer together.
    if (mark.pointer)
        mark.pointer->tip = DrawableRange::point(mark.pointer->tip, L("pointer"), clamped);
    const QJsonValue smoothing = object.value(L("smoothing"));
    // Any value that is not a string leaves smoothing absent, which strokePath() treats as normal.
    if (smoothing.isString())
        mark.smoothing = readStyle<StrokeSmoothing>(smoothing);
    if (!clamped.isEmpty())
        qCWarning(editorModelLog, "Mark %s held values beyond the drawable range (%s); they were clamped",
                  qPrintable(ModelJson::uuidText(id)), qPrintable(clamped.join(QLatin1StringView(", "))));
    return mark;
}

size_t qHash(const Annotation& mark, size_t seed)
{
    // Each result seeds the next. All the fields that the defaulted operator== compares take part,
    // so a new field belongs here too.
    seed = qHash(mark.id, seed);
    seed = qHash(mark.shape, seed);
    seed = qHash(mark.color, seed);
    seed = hashCoordinate(mark.lineWidth, seed);
    seed = hashOptional(mark.lineStyle, seed);
    seed = hashOptional(mark.pointer, seed);
    return hashOptional(mark.smoothing, seed);
}

} // namespace tarnwick
