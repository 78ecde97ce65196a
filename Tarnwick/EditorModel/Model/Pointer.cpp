/*
 * Turns a label's pointer into a JSON object and back, and hands a bad value to the caller as an
 * error result instead of a half-filled Pointer.
 */
#include "Tarnwick/EditorModel/Model/Pointer.h"

#include "Tarnwick/EditorModel/Model/ModelJson.h"

namespace tarnwick {

ModelResult<QJsonObject> Pointer::toJson() const
{
    ModelJson::Writer out;
    QJsonObject object{{QLatin1StringView("tip"), out.point(tip)}, {QLatin1StringView("kind"), styleJson(kind)}};
    // Asked only after the object is built, because the writer meets the tip's numbers while it
    // writes them.
    if (!out.allFinite())
        return ModelJson::notFinite(QLatin1StringView("The pointer"));
    return object;
}

ModelResult<Pointer> Pointer::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("A pointer is not an object")};
    const QJsonObject object = value.toObject();
    TARNWICK_TRY(tip, ModelJson::point(object, QLatin1StringView("tip")));
    const auto kind = readStyle<PointerKind>(object.value(QLatin1StringView("kind")));
    if (!kind)
        return ModelJson::missing(QLatin1StringView("kind"), QLatin1StringView("a string"));
    return Pointer{tip, *kind};
}

} // namespace tarnwick
