/*
 * Reads and writes the JSON form of a capture record and hashes records. Reading is strict:
 * fromJson takes the required keys one by one, then the optional ones, and stops at the first bad
 * key, so a caller gets a full record or none. Ids and dates pass a shape check on their text
 * before Qt parses them, because Qt's parsers accept more forms than this format does. Dates are
 * also held to the years the written form can express, so that a record read once can be written
 * and read again.
 */
#include "Tarnwick/Core/Captures/CaptureRecord.h"

#include "Tarnwick/Core/JsonReader.h"
#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/Core/Geometry/Point.h"

#include <QJsonValue>

#include <algorithm>

namespace tarnwick {

namespace {

// QChar::isDigit() would also accept digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// `shape` spells the text: 'd' is an ASCII digit, 'h' a hexadecimal digit, anything else itself.
bool hasShape(QStringView text, QStringView shape)
{
    // Equal lengths are required first, which keeps the index valid in both texts and rules out
    // trailing characters. A shape cannot ask for a literal 'd' or 'h', as both letters are
    // placeholders.
    if (text.size() != shape.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar s = shape[i];
        const bool ok = s == u'd' ? isAsciiDigit(text[i]) : s == u'h' ? isHexDigit(text[i]) : text[i] == s;
        if (!ok)
            return false;
    }
    return true;
}

// "Z", "+hh:mm" or "+hhmm" (either sign).
bool isZone(QStringView text)
{
    if (text == u"Z")
        return true;
    if (text.isEmpty() || (text[0] != u'+' && text[0] != u'-'))
        return false;
    // Checks digits only, not their range: "+99:99" has the right shape and is left to the date
    // parser.
    return hasShape(text.mid(1), u"dd:dd") || hasShape(text.mid(1), u"dddd");
}

// Qt's own ISO parser also takes texts without a zone (as local time) and other loose
// forms, so the shape is checked first.
bool isIsoDateShape(QStringView text)
{
    // The date and time take 19 characters, and the shortest zone, "Z", makes 20. Without this
    // test, first(19) could reach past the end of a short text.
    if (text.size() < 20 || !hasShape(text.first(19), u"dddd-dd-ddTdd:dd:dd"))
        return false;
    QStringView rest = text.sliced(19);
    if (rest.startsWith(u'.')) {
        qsizetype digits = 0;
        // Counts the digits after the dot. For ".123Z" it stops at 3, and the slice below drops
        // those and the dot, leaving "Z" for isZone(). A dot with no digit, or with more than
        // nine, is refused.
        while (digits + 1 < rest.size() && isAsciiDigit(rest[digits + 1]))
            ++digits;
        if (digits == 0 || digits > 9)
            return false;
        rest = rest.sliced(digits + 1);
    }
    return isZone(rest);
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    // QUuid::fromString() also takes an id in braces and reports failure only as a null id, so the
    // shape decides what is accepted.
    if (!hasShape(text, u"hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh"))
        return std::nullopt;
    return QUuid::fromString(text);
}

// Optional keys: missing or null gives absent; any other value must have the field's type.
bool readOptional(const QJsonObject& object, QLatin1StringView key, std::optional<QString>& field)
{
    // An absent key reads as undefined, which is distinct from a stored null; both leave the field
    // untouched and count as success. False means only a wrong type.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

bool readOptional(const QJsonObject& object, QLatin1StringView key, std::optional<double>& field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    field = value.toDouble();
    return true;
}

void writeOptional(QJsonObject& object, QLatin1StringView key, const std::optional<QString>& field)
{
    if (field)
        object.insert(key, *field);
}

// Returns the empty result itself, so that fromJson can record the key and leave in one statement.
// `error` may be null and is written only on failure.
std::optional<CaptureRecord> failure(QString* error, QLatin1StringView key)
{
    if (error)
        *error = QStringLiteral("missing or unreadable key \"%1\"").arg(key);
    return std::nullopt;
}

} // namespace

QString CaptureRecord::historyFileName() const
{
    return fileName.value_or(QStringLiteral("capture.png"));
}

std::optional<CaptureMode> CaptureRecord::captureMode() const
{
    return fromRawValue<CaptureMode>(mode);
}

QJsonObject CaptureRecord::toJson() const
{
    // The id is written in upper case without braces; uuidFromText() takes either case but no
    // braces.
    QJsonObject object{
        {QLatin1StringView("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QLatin1StringView("date"), captureDateText(date)},
        {QLatin1StringView("mode"), mode},
        {QLatin1StringView("pixelWidth"), pixelWidth},
        {QLatin1StringView("pixelHeight"), pixelHeight},
        {QLatin1StringView("scale"), scale},
    };
    writeOptional(object, QLatin1StringView("appName"), appName);
    writeOptional(object, QLatin1StringView("windowTitle"), windowTitle);
    writeOptional(object, QLatin1StringView("savedFile"), savedFile);
    writeOptional(object, QLatin1StringView("sourceName"), sourceName);
    writeOptional(object, QLatin1StringView("fileName"), fileName);
    if (duration)
        object.insert(QLatin1StringView("duration"), *duration);
    return object;
}

std::optional<CaptureRecord> CaptureRecord::fromJson(const QJsonObject& object, QString* error)
{
    const JsonReader reader(object);
    CaptureRecord record;

    // A missing id becomes an empty text, which fails the shape check, so absent and malformed ids
    // end in the same error. The date below works alike.
    const auto id = uuidFromText(reader.optionalString(u"id").value_or(QString()));
    if (!id)
        return failure(error, QLatin1StringView("id"));
    record.id = *id;
    const auto date = captureDateFromText(reader.optionalString(u"date").value_or(QString()));
    if (!date)
        return failure(error, QLatin1StringView("date"));
    record.date = *date;
    // Any text is accepted, including one that names no CaptureMode; such a record still loads,
    // and captureMode() then gives nothing.
    const auto mode = reader.optionalString(u"mode");
    if (!mode)
        return failure(error, QLatin1StringView("mode"));
    record.mode = *mode;
    const auto width = reader.optionalInteger(u"pixelWidth");
    if (!width)
        return failure(error, QLatin1StringView("pixelWidth"));
    record.pixelWidth = *width;
    const auto height = reader.optionalInteger(u"pixelHeight");
    if (!height)
        return failure(error, QLatin1StringView("pixelHeight"));
    record.pixelHeight = *height;
    const auto scale = reader.optionalDouble(u"scale");
    if (!scale)
        return failure(error, QLatin1StringView("scale"));
    record.scale = *scale;

    // Pairs each key with the field it fills, so that one loop reads them all. The order here
    // decides which key is reported when several are bad.
    const std::pair<QLatin1StringView, std::optional<QString>*> texts[] = {
        {QLatin1StringView("appName"), &record.appName},
        {QLatin1StringView("windowTitle"), &record.windowTitle},
        {QLatin1StringView("savedFile"), &record.savedFile},
        {QLatin1StringView("sourceName"), &record.sourceName},
        {QLatin1StringView("fileName"), &record.fileName},
    };
    for (const auto& [key, field] : texts) {
        if (!readOptional(object, key, *field))
            return failure(error, key);
    }
    if (!readOptional(object, QLatin1StringView("duration"), record.duration))
        return failure(error, QLatin1StringView("duration"));
    return record;
}

size_t qHash(const CaptureRecord& r, size_t seed)
{
    // Covers the same fields as the defaulted equality. A new field should be added here too, or
    // records differing only in it will collide.
    seed = qHash(r.id, seed);
    seed = qHash(r.date, seed);
    seed = qHash(r.mode, seed);
    seed = ::qHash(r.pixelWidth, seed);
    seed = ::qHash(r.pixelHeight, seed);
    seed = hashCoordinate(r.scale, seed);
    for (const auto* text : {&r.appName, &r.windowTitle, &r.savedFile, &r.sourceName, &r.fileName})
        seed = hashOptional(*text, seed);
    return hashOptional(r.duration, seed);
}

QString captureDateText(const QDateTime& date)
{
    // The conversion to UTC gives the text its "Z": a local time would be written without a zone,
    // which captureDateFromText() refuses. 11:27:28.123 at +01:00 becomes 10:27:28.123Z.
    return date.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> captureDateFromText(QStringView text)
{
    if (!isIsoDateShape(text))
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    // The shape check lets impossible dates such as month 13 through; they are caught here.
    if (!date.isValid())
        return std::nullopt;
    // An offset can carry a date in years 1 or 9999 out of the range the date form can
    // write; read as is, the capture would be lost at its next rewrite.
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    // "0001-01-01T00:00:00+01:00" falls an hour before year 1 in UTC and so reads as the first
    // instant of year 1.
    return std::clamp(date.toUTC(), first, last);
}

} // namespace tarnwick
