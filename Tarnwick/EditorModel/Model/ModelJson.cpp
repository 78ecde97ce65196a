/*
 * Reads typed values out of JSON objects and builds the matching JSON for writing. A keyed reader
 * returns either the value or an error naming the key and the expected form; an absent key fails
 * just as a wrong type does, and no default is put in its place. Rectangles and point lists are
 * built on the same pair reader as points, so they accept and refuse the same pairs. Writing
 * numbers goes through a Writer, whose finite flag gathers over many calls and has to be checked
 * once the JSON is built.
 */
#include "Tarnwick/EditorModel/Model/ModelJson.h"

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the 36-character hyphenated form; QUuid itself also takes braces and other forms.
bool isUuidText(QStringView text)
{
    static constexpr QStringView shape = u"hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh";
    if (text.size() != shape.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An 'h' in the pattern stands for a hex digit of either case; any other pattern
        // character, here the hyphen, must match exactly.
        if (shape[i] == u'h' ? !isHexDigit(text[i]) : text[i] != shape[i])
            return false;
    }
    return true;
}

std::optional<Point> pair(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    // Elements past the second are ignored, so [3, 4, 5] reads as the point 3, 4, while [3] and
    // [3, "4"] give nothing.
    if (array.size() < 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
        return std::nullopt;
    return Point{array.at(0).toDouble(), array.at(1).toDouble()};
}

std::optional<Rect> rectangle(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (array.size() < 2)
        return std::nullopt;
    const auto origin = pair(array.at(0));
    const auto size = pair(array.at(1));
    if (!origin || !size)
        return std::nullopt;
    // [[10, 20], [30, 40]] becomes x 10, y 20, width 30, height 40: the second pair is an extent,
    // not the opposite corner.
    return Rect(origin->x, origin->y, size->x, size->y);
}

// The value at the key converted, when it is of the type; otherwise the error naming what it
// should have been.
template <typename Convert>
auto typed(const QJsonObject& object, QLatin1StringView key, QJsonValue::Type type, const char* what, Convert convert)
    -> ModelResult<decltype(convert(QJsonValue()))>
{
    // An absent key yields an Undefined value, which matches none of the types asked for, so
    // absence needs no check of its own.
    const QJsonValue value = object.value(key);
    if (value.type() != type)
        return ModelJson::missing(key, QLatin1StringView(what));
    return convert(value);
}

} // namespace

ModelError ModelJson::missing(QLatin1StringView key, QLatin1StringView what)
{
    return {QStringLiteral("Key \"%1\" is missing or not %2").arg(key, what)};
}

ModelError ModelJson::notFinite(QLatin1StringView what)
{
    return {QStringLiteral("%1 holds a number that is not finite").arg(what)};
}

ModelResult<double> ModelJson::number(const QJsonObject& object, QLatin1StringView key)
{
    // Qt reports whole numbers as Double too, so 3 and 3.5 both pass.
    return typed(object, key, QJsonValue::Double, "a number", [](const QJsonValue& value) { return value.toDouble(); });
}

ModelResult<qint64> ModelJson::integer(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // toInteger() answers its default for fractions and for numbers beyond 64 bits; two
    // different defaults tell that apart from a stored number equal to one of them.
    constexpr qint64 low = std::numeric_limits<qint64>::min();
    constexpr qint64 high = std::numeric_limits<qint64>::max();
    if (value.isDouble()) {
        // 2.5 answers low here and high on the second call, so it is refused. A stored -2^63
        // answers low both times and is returned; every other 64-bit integer differs from low at
        // once.
        const qint64 first = value.toInteger(low);
        if (first != low || value.toInteger(high) == low)
            return first;
    }
    return missing(key, QLatin1StringView("an integer"));
}

ModelResult<bool> ModelJson::boolean(const QJsonObject& object, QLatin1StringView key)
{
    return typed(object, key, QJsonValue::Bool, "a boolean", [](const QJsonValue& value) { return value.toBool(); });
}

ModelResult<QString> ModelJson::string(const QJsonObject& object, QLatin1StringView key)
{
    return typed(object, key, QJsonValue::String, "a string", [](const QJsonValue& value) { return value.toString(); });
}

ModelResult<QJsonObject> ModelJson::object(const QJsonObject& object, QLatin1StringView key)
{
    return typed(object, key, QJsonValue::Object, "an object", [](const QJsonValue& value) { return value.toObject(); });
}

ModelResult<Point> ModelJson::point(const QJsonObject& object, QLatin1StringView key)
{
    if (const auto p = pair(object.value(key)))
        return *p;
    return missing(key, QLatin1StringView("a point"));
}

// The index returned is the position in `names`, so a caller can use it in a table kept in the
// same order. No match and two matches give the same error; a single match whose value is not an
// object gets one naming that key.
ModelResult<ModelJson::Case> ModelJson::oneCase(const QJsonObject& object, std::span<const QLatin1StringView> names)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!object.contains(names[i]))
            continue;
        if (found)
            return ModelError{QStringLiteral("Invalid number of keys found, expected one.")};
        found = i;
    }
    if (!found)
        return ModelError{QStringLiteral("Invalid number of keys found, expected one.")};
    const QJsonValue inner = object.value(names[*found]);
    if (!inner.isObject())
        return missing(names[*found], QLatin1StringView("an object"));
    return Case{*found, inner.toObject()};
}

std::optional<Point> ModelJson::point(const QJsonValue& value)
{
    return pair(value);
}

ModelResult<Rect> ModelJson::rect(const QJsonObject& object, QLatin1StringView key)
{
    if (const auto r = rectangle(object.value(key)))
        return *r;
    return missing(key, QLatin1StringView("a rectangle"));
}

ModelResult<QList<Point>> ModelJson::points(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return missing(key, QLatin1StringView("a list of points"));
    const QJsonArray array = value.toArray();
    QList<Point> result;
    result.reserve(array.size());
    // One bad element fails the whole list, since leaving it out would silently change the
    // sequence. An empty array is valid and gives an empty list.
    for (const QJsonValue& element : array) {
        const auto p = pair(element);
        if (!p)
            return missing(key, QLatin1StringView("a list of points"));
        result.append(*p);
    }
    return result;
}

ModelResult<QUuid> ModelJson::uuid(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // The text is checked beforehand because QUuid::fromString() signals failure only by a null
    // id, which could not be told from a stored one.
    if (value.isString() && isUuidText(value.toString()))
        return QUuid::fromString(value.toString());
    return missing(key, QLatin1StringView("UUID text"));
}

QString ModelJson::uuidText(const QUuid& id)
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue ModelJson::Writer::number(double value)
{
    // The flag only goes from true to false, so one bad number marks everything this Writer built.
    // The value is still returned, which lets nested arrays be built without error handling in
    // between.
    m_allFinite = m_allFinite && std::isfinite(value);
    return value;
}

QJsonArray ModelJson::Writer::point(Point p)
{
    return {number(p.x), number(p.y)};
}

QJsonArray ModelJson::Writer::rect(const Rect& r)
{
    // Width and height go out as a second pair, the layout rectangle() reads back.
    return {point(r.origin()), point({r.width, r.height})};
}

QJsonArray ModelJson::Writer::points(const QList<Point>& list)
{
    QJsonArray array;
    for (const Point& p : list)
        array.append(point(p));
    return array;
}

} // namespace tarnwick
