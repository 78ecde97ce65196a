/*
 * Reads typed values out of one held JSON object. Each optional getter looks up its key, checks
 * the JSON type and returns nothing on a mismatch; the value overloads then substitute the
 * caller's fallback. Types are not coerced, so a number stored as text does not read as a number.
 */
#include "Tarnwick/Core/JsonReader.h"

#include <QJsonValue>

namespace tarnwick {

bool JsonReader::value(QStringView key, bool fallback) const
{
    return optionalBool(key).value_or(fallback);
}

qint64 JsonReader::value(QStringView key, qint64 fallback) const
{
    return optionalInteger(key).value_or(fallback);
}

double JsonReader::value(QStringView key, double fallback) const
{
    return optionalDouble(key).value_or(fallback);
}

QString JsonReader::value(QStringView key, const QString& fallback) const
{
    return optionalString(key).value_or(fallback);
}

QByteArray JsonReader::value(QStringView key, const QByteArray& fallback) const
{
    // Text that is not valid Base64 also ends in the fallback, while an empty string gives empty
    // data.
    return optionalData(key).value_or(fallback);
}

std::optional<bool> JsonReader::optionalBool(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<qint64> JsonReader::optionalInteger(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    // JSON has a single number type, so whole numbers pass this test too.
    if (!v.isDouble())
        return std::nullopt;
    // A fraction, or a number beyond 64 bits, is no integer: both sentinels must agree.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    // For 2.5 the calls give 0 and 1, so nothing is returned; a stored 0 gives 0 twice and is
    // kept.
    if (a != b)
        return std::nullopt;
    return a;
}

std::optional<double> JsonReader::optionalDouble(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<QString> JsonReader::optionalString(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QByteArray> JsonReader::optionalData(QStringView key) const
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    // Without the abort option, invalid characters would be skipped and damaged text would decode
    // to wrong bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QJsonObject> JsonReader::optionalObject(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
}

std::optional<QJsonArray> JsonReader::optionalArray(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    return v.isArray() ? std::optional(v.toArray()) : std::nullopt;
}

QString base64Text(const QByteArray& data)
{
    // Base64 is pure ASCII, so Latin-1 loses nothing and optionalData can restore the same bytes.
    return QString::fromLatin1(data.toBase64());
}

} // namespace tarnwick
