/*
 * Shared checks for settings records that convert to and from JSON. They are templates over the
 * record type, which needs a default constructor, fromJson, toJson, equality and qHash. The
 * Boolean check builds its cases with withField and passes them on to expectReads, while the round
 * trip goes through real JSON text. Failure messages show the JSON involved.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <concepts>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

// Settings records print as their JSON in failure messages.
template <typename T>
    requires requires(const T& record) {
        { record.toJson() } -> std::same_as<QJsonObject>;
    }
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of the
// records.
void PrintTo(const T& record, std::ostream* out)
{
    *out << QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace tarnwick

namespace tarnwick::settingstest {

inline std::string jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline std::string jsonText(const QJsonValue& value)
{
    // A JSON document holds only an object or an array at its top level, so the value is wrapped:
    // 3 prints as [3].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

inline QSet<QString> keySet(const QJsonObject& object)
{
    // The list is kept in a variable because both iterators must come from the same list; two
    // calls of keys() would give two.
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

inline QSet<QString> keySet(std::initializer_list<const char*> keys)
{
    QSet<QString> set;
    for (const char* key : keys)
        set.insert(QString::fromLatin1(key));
    return set;
}

// The default record with one field changed.
template <typename T, typename F, typename V>
T withField(F T::*field, V value)
{
    T record;
    // V is deduced apart from F, so the cast can turn an int into a qint64 or put a plain value
    // into an optional. An empty QByteArray thus becomes a present optional with empty content.
    record.*field = F(std::move(value));
    return record;
}

template <typename T>
struct ReadCase {
    QJsonObject stored;
    T expected;
};

// Each stored object must read as the expected record, every other field untouched.
template <typename T>
void expectReads(const std::vector<ReadCase<T>>& cases)
{
    for (const auto& c : cases) {
        const auto read = T::fromJson(c.stored);
        // Leaves only this helper, skipping its remaining cases; the calling test goes on.
        ASSERT_TRUE(read.has_value()) << jsonText(c.stored);
        EXPECT_EQ(*read, c.expected) << "stored " << jsonText(c.stored);
    }
}

template <typename T>
void expectNonObjectsFail()
{
    // Includes near misses, an array holding an object and the text "{}", and the undefined value
    // that looking up a missing key gives.
    const QJsonValue stored[] = {QJsonArray{},     QJsonArray{QJsonObject{}},      QJsonValue(3),
                                 QJsonValue("{}"), QJsonValue(true),               QJsonValue(QJsonValue::Null),
                                 QJsonValue(QJsonValue::Undefined)};
    for (const auto& value : stored)
        EXPECT_FALSE(T::fromJson(value).has_value()) << jsonText(value);
}

template <typename T>
struct BoolField {
    const char* key;
    bool T::*member;
};

// Every Boolean key: null and other JSON types give the default; the other truth value is taken.
template <typename T>
void expectBooleansTolerant(std::initializer_list<BoolField<T>> fields)
{
    const T defaults;
    for (const auto& field : fields) {
        const bool fallback = defaults.*field.member;
        // The wrong values carry the opposite of the default: for a default of true they include
        // 0, "false" and [false]. A reader that converted them loosely would change the field and
        // be caught.
        const QJsonValue wrong[] = {QJsonValue(QJsonValue::Null), QJsonValue(fallback ? 0 : 1),
                                    QJsonValue(fallback ? "false" : "true"), QJsonArray{!fallback}};
        std::vector<ReadCase<T>> cases;
        for (const auto& value : wrong)
            cases.push_back({QJsonObject{{field.key, value}}, defaults});
        // Proves that the key is read at all; without it a misspelt key would pass, as it too
        // leaves the defaults.
        cases.push_back({QJsonObject{{field.key, !fallback}}, withField(field.member, !fallback)});
        expectReads(cases);
    }
}

// Through JSON text and back, as the settings store does.
template <typename T>
void expectRoundTrip(const T& record)
{
    const QByteArray text = QJsonDocument(record.toJson()).toJson();
    // Text that failed to parse would give an empty object here and read as the defaults, so for a
    // changed record it is the comparison below that notices.
    const auto read = T::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(read.has_value()) << text.toStdString();
    EXPECT_EQ(*read, record) << text.toStdString();
    EXPECT_EQ(qHash(*read), qHash(record));
}

} // namespace tarnwick::settingstest
