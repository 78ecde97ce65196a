#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <concepts>
#include <optional>
#include <type_traits>

namespace tarnwick {

// The one tolerant reading primitive of stored records: a key's value decoded as the
// field's type, or the fallback when the key is missing, null or of another type.
// It never fails and never reports anything.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object) : m_object(std::move(object)) { }

    const QJsonObject& object() const { return m_object; }
    bool contains(QStringView key) const { return m_object.contains(key); }

    bool value(QStringView key, bool fallback) const;
    qint64 value(QStringView key, qint64 fallback) const;
    double value(QStringView key, double fallback) const;
    QString value(QStringView key, const QString& fallback) const;
    QString value(QStringView key, const char* fallback) const { return value(key, QString::fromUtf8(fallback)); }
    QByteArray value(QStringView key, const QByteArray& fallback) const;

    template <typename E>
        requires std::is_enum_v<E>
    E value(QStringView key, E fallback) const
    {
        return optionalEnum<E>(key).value_or(fallback);
    }

    // An integer field with a choice list: the key's value when it is one of the choices,
    // otherwise the fallback.
    template <std::size_t N>
    qint64 choice(QStringView key, const std::array<qint64, N>& choices, qint64 fallback) const
    {
        const qint64 read = value(key, fallback);
        return std::find(choices.begin(), choices.end(), read) != choices.end() ? read : fallback;
    }

    // Optional fields: missing, null or unreadable all give nothing.
    std::optional<bool> optionalBool(QStringView key) const;
    std::optional<qint64> optionalInteger(QStringView key) const;
    std::optional<double> optionalDouble(QStringView key) const;
    std::optional<QString> optionalString(QStringView key) const;
    std::optional<QByteArray> optionalData(QStringView key) const;
    std::optional<QJsonObject> optionalObject(QStringView key) const;
    std::optional<QJsonArray> optionalArray(QStringView key) const;

    template <typename E>
        requires std::is_enum_v<E>
    std::optional<E> optionalEnum(QStringView key) const
    {
        const auto text = optionalString(key);
        return text ? fromRawValue<E>(*text) : std::nullopt;
    }

private:
    QJsonObject m_object;
};

// Byte data travels in JSON as standard Base64 text.
QString base64Text(const QByteArray& data);

} // namespace tarnwick
