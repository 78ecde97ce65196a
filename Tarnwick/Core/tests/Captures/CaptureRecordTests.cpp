/*
 * Pins down the JSON form of a capture record: which keys are written, which input is accepted,
 * and what survives a round trip. Tests start from a still record or a full one, change it or its
 * JSON object, and usually decode through serialised bytes. The date tests also call the text
 * conversions directly, as the stored form is UTC with milliseconds. Equality and hashing are
 * checked together, because different spellings of the same instant or number must count as one
 * value.
 */
#include "Tarnwick/Core/Captures/CaptureRecord.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;

namespace {

// Upper case with hyphens and without braces is the spelling toJson must produce, so this text
// serves both as input and as expected output.
const char* const kId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

QDateTime sampleDate()
{
    return QDateTime(QDate(2026, 12, 12), QTime(10, 27, 28, 123), Qt::UTC);
}

// A still capture's record: no duration, no file name.
CaptureRecord stillRecord()
{
    CaptureRecord record;
    record.id = QUuid::fromString(QLatin1StringView(kId));
    record.date = sampleDate();
    record.mode = QStringLiteral("window");
    record.pixelWidth = 2880;
    record.pixelHeight = 1800;
    record.scale = 2;
    record.appName = QStringLiteral("Files");
    record.windowTitle = QStringLiteral("Downloads");
    return record;
}

// Fills in the four optional fields the still record leaves empty, so every optional key shows up
// in the JSON.
CaptureRecord fullRecord()
{
    CaptureRecord record = stillRecord();
    record.mode = QString(CaptureRecord::recordingMode);
    record.scale = 1;
    record.savedFile = QStringLiteral("/home/ada/Videos/Recording 1.mp4");
    record.sourceName = QStringLiteral("Recovered recording");
    record.fileName = QStringLiteral("capture.mp4");
    record.duration = 12.75;
    return record;
}

// Sorted so that the expected lists can be written alphabetically, whatever order the record
// inserts its keys in.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

std::string text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Through the bytes of the file, as the history listing reads it.
std::optional<CaptureRecord> decodeViaFile(const QJsonObject& object, QString* error = nullptr)
{
    // Writing and reparsing turns numbers into JSON text and back, so a value that only survives
    // in memory would be caught.
    const QByteArray bytes = QJsonDocument(object).toJson();
    return CaptureRecord::fromJson(QJsonDocument::fromJson(bytes).object(), error);
}

} // namespace

TEST(CaptureRecord, HistoryFileNameFallsBackToCapturePng)
{
    EXPECT_EQ(stillRecord().historyFileName(), QStringLiteral("capture.png"));
    EXPECT_EQ(fullRecord().historyFileName(), QStringLiteral("capture.mp4"));
}

TEST(CaptureRecord, ModeTextClassifiesTheCapture)
{
    struct Case {
        const char* mode;
        std::optional<CaptureMode> captureMode;
        bool imported;
        bool recording;
    };
    // Matching is exact and case-sensitive: "Area" and "Import" classify as nothing, and neither
    // does "recordings", which merely begins with a known word. Import and recording have no
    // CaptureMode and are recognised by their own predicates instead.
    const Case cases[] = {
        {"fullscreen", CaptureMode::fullscreen, false, false},
        {"area", CaptureMode::area, false, false},
        {"window", CaptureMode::window, false, false},
        {"previousArea", CaptureMode::previousArea, false, false},
        {"timedArea", CaptureMode::timedArea, false, false},
        {"scrolling", CaptureMode::scrolling, false, false},
        {"import", std::nullopt, true, false},
        {"recording", std::nullopt, false, true},
        {"Area", std::nullopt, false, false},
        {"Import", std::nullopt, false, false},
        {"recordings", std::nullopt, false, false},
        {"", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // Only the mode text changes between cases, which shows that the classification does not
        // depend on the other fields.
        CaptureRecord record = stillRecord();
        record.mode = QString::fromLatin1(c.mode);
        EXPECT_EQ(record.captureMode(), c.captureMode) << '"' << c.mode << '"';
        EXPECT_EQ(record.isImported(), c.imported) << '"' << c.mode << '"';
        EXPECT_EQ(record.isRecording(), c.recording) << '"' << c.mode << '"';
    }
}

TEST(CaptureRecord, WritesRequiredKeysAndOnlyThePresentOptionalOnes)
{
    const QJsonObject still = stillRecord().toJson();
    // The still record has no savedFile, sourceName, fileName or duration, and their keys must be
    // missing, not written as null.
    EXPECT_EQ(sortedKeys(still),
              (QStringList{"appName", "date", "id", "mode", "pixelHeight", "pixelWidth", "scale", "windowTitle"}))
        << text(still);
    // QUuid's own toString gives lower case in braces, so this spelling has to be produced on
    // purpose.
    EXPECT_EQ(still.value(u"id").toString(), QLatin1StringView(kId));
    EXPECT_EQ(still.value(u"date").toString(), QStringLiteral("2026-12-12T10:27:28.123Z"));
    EXPECT_EQ(still.value(u"mode").toString(), QStringLiteral("window"));
    // Checked before the value, because a number written as text would be a different JSON type,
    // which the decoder refuses.
    EXPECT_TRUE(still.value(u"pixelWidth").isDouble());
    EXPECT_EQ(still.value(u"pixelWidth").toInteger(), 2880);
    EXPECT_EQ(still.value(u"scale").toDouble(), 2.0);

    CaptureRecord bare = stillRecord();
    bare.appName.reset();
    bare.windowTitle.reset();
    // Without both names only the six required keys remain, the same six whose removal makes
    // decoding fail in DecodingTable.
    EXPECT_EQ(sortedKeys(bare.toJson()), (QStringList{"date", "id", "mode", "pixelHeight", "pixelWidth", "scale"}));

    const QJsonObject full = fullRecord().toJson();
    // The still record's eight keys plus savedFile, sourceName, fileName and duration make twelve.
    EXPECT_EQ(full.size(), 12) << text(full);
    EXPECT_EQ(full.value(u"duration").toDouble(), 12.75);
    for (const QString& key : full.keys())
        EXPECT_FALSE(full.value(key).isNull()) << key.toStdString();
}

TEST(CaptureRecord, WritesTheDateInUtc)
{
    CaptureRecord record = stillRecord();
    // 12:27:28.005 at two hours ahead of UTC is 10:27:28.005Z. The 5 milliseconds must be padded
    // to three digits, since ".5" would read as half a second.
    record.date = QDateTime(QDate(2026, 12, 12), QTime(12, 27, 28, 5), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(record.toJson().value(u"date").toString(), QStringLiteral("2026-12-12T10:27:28.005Z"));
}

TEST(CaptureRecord, RoundTripsThroughTheFile)
{
    // The still record covers absent optional fields, the full one present fields and a fractional
    // duration.
    for (const CaptureRecord& record : {stillRecord(), fullRecord()}) {
        QString error;
        const auto decoded = decodeViaFile(record.toJson(), &error);
        // Stops before the dereference below when decoding fails, and shows the decoder's reason.
        ASSERT_TRUE(decoded.has_value()) << error.toStdString();
        EXPECT_EQ(*decoded, record) << text(record.toJson());
        EXPECT_EQ(qHash(*decoded), qHash(record));
    }
}

TEST(CaptureRecord, DecodingTable)
{
    using Mutation = std::function<void(QJsonObject&)>;
    const auto remove = [](const char* key) { return Mutation([key](QJsonObject& o) { o.remove(QLatin1StringView(key)); }); };
    // The key and value are captured by copy because the returned function runs later, after this
    // call's parameters are gone.
    const auto set = [](const char* key, QJsonValue value) {
        return Mutation([key, value](QJsonObject& o) { o.insert(QLatin1StringView(key), value); });
    };
    struct Case {
        const char* name;
        Mutation mutate;
        bool decodes;
    };
    // Each row changes at most one key of a valid still record, so the outcome can be traced to
    // that key. Required keys must be present with the right type. Optional keys may be missing or
    // null, but a wrong type still fails the whole record. Unknown keys are ignored. QUuid itself
    // can parse an id in braces, so refusing that row shows the accepted form is narrower than
    // Qt's.
    const Case cases[] = {
        {"unchanged", [](QJsonObject&) {}, true},
        {"no id", remove("id"), false},
        {"no date", remove("date"), false},
        {"no mode", remove("mode"), false},
        {"no pixelWidth", remove("pixelWidth"), false},
        {"no pixelHeight", remove("pixelHeight"), false},
        {"no scale", remove("scale"), false},
        {"id null", set("id", QJsonValue::Null), false},
        {"id not a UUID", set("id", "not-a-uuid"), false},
        {"id in braces", set("id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), false},
        {"id without hyphens", set("id", "6F9619FF8B86D011B42D00C04FC964FF"), false},
        {"id one digit short", set("id", "6F9619FF-8B86-D011-B42D-00C04FC964F"), false},
        {"id as number", set("id", 42), false},
        {"id lower case", set("id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"), true},
        {"date without fraction", set("date", "2026-12-12T10:27:28Z"), true},
        {"date with offset", set("date", "2026-12-12T12:27:28.123+02:00"), true},
        {"date with compact offset", set("date", "2026-12-12T12:27:28.123+0200"), true},
        {"date without zone", set("date", "2026-12-12T10:27:28.123"), false},
        {"date with a blank", set("date", "2026-12-12 10:27:28Z"), false},
        {"date without seconds", set("date", "2026-12-12T10:27Z"), false},
        {"date with an empty fraction", set("date", "2026-12-12T10:27:28.Z"), false},
        {"date that does not exist", set("date", "2026-02-30T10:27:28Z"), false},
        {"date as text of another kind", set("date", "12/12/2026"), false},
        {"date as number", set("date", 1797071248.123), false},
        {"date empty", set("date", ""), false},
        {"mode as number", set("mode", 1), false},
        {"mode names no mode", set("mode", "Area"), true},
        {"pixelWidth as text", set("pixelWidth", "2880"), false},
        {"pixelWidth with a fraction", set("pixelWidth", 2880.5), false},
        {"pixelHeight null", set("pixelHeight", QJsonValue::Null), false},
        {"scale as text", set("scale", "2"), false},
        {"scale as bool", set("scale", true), false},
        {"appName missing", remove("appName"), true},
        {"appName null", set("appName", QJsonValue::Null), true},
        {"appName as number", set("appName", 5), false},
        {"windowTitle as array", set("windowTitle", QJsonArray{"x"}), false},
        {"savedFile as bool", set("savedFile", false), false},
        {"sourceName as object", set("sourceName", QJsonObject{}), false},
        {"fileName as number", set("fileName", 1), false},
        {"duration null", set("duration", QJsonValue::Null), true},
        {"duration number", set("duration", 3.5), true},
        {"duration as text", set("duration", "3.5"), false},
        {"unknown key", set("thumbnail", QJsonObject{{"w", 1}}), true},
    };
    for (const auto& c : cases) {
        // The object is rebuilt for every row, so one mutation does not carry over into the next.
        QJsonObject object = stillRecord().toJson();
        c.mutate(object);
        QString error;
        const auto decoded = decodeViaFile(object, &error);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.name << ": " << text(object);
        // A refusal must come with a message; for accepted rows the error text is left unchecked.
        if (!c.decodes) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
}

TEST(CaptureRecord, DecodedValuesOfTolerantKeys)
{
    // Several tolerated deviations are combined in one object, to check the values they decode to
    // and not just that decoding succeeds.
    QJsonObject object = stillRecord().toJson();
    object.insert(u"id", "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    object.insert(u"date", "2026-12-12T12:27:28.123+02:00");
    object.insert(u"mode", "Area");
    object.insert(u"appName", QJsonValue::Null);
    object.remove(u"windowTitle");
    // A whole number passes even when given as a double; the table above refuses 2880.5, which has
    // a fraction.
    object.insert(u"pixelWidth", 2880.0);
    object.insert(u"extra", 1);
    const auto decoded = decodeViaFile(object);
    ASSERT_TRUE(decoded.has_value());
    // Ids compare as UUID values, so the lower-case spelling gives the same id as the upper-case
    // one.
    EXPECT_EQ(decoded->id, stillRecord().id);
    // 12:27:28.123 minus the two-hour offset is 10:27:28.123 UTC, the sample instant.
    EXPECT_EQ(decoded->date, sampleDate());
    // An unknown mode is kept as it was written and only fails to map to a CaptureMode, so the
    // record stays readable.
    EXPECT_EQ(decoded->mode, QStringLiteral("Area"));
    EXPECT_EQ(decoded->captureMode(), std::nullopt);
    EXPECT_EQ(decoded->appName, std::nullopt);
    EXPECT_EQ(decoded->windowTitle, std::nullopt);
    EXPECT_EQ(decoded->pixelWidth, 2880);
}

TEST(CaptureRecord, DecodingErrorNamesTheKey)
{
    QJsonObject object = stillRecord().toJson();
    // The right digits in the wrong JSON type: the failure comes from the type alone.
    object.insert(u"pixelWidth", "2880");
    QString error;
    EXPECT_FALSE(CaptureRecord::fromJson(object, &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("pixelWidth"))) << error.toStdString();
}

TEST(CaptureRecord, EqualityComparesInstantsAndNumbers)
{
    CaptureRecord shifted = stillRecord();
    // The same instant written as 05:27:28.123 at five hours behind UTC. Equality and hash must
    // both ignore the offset, or equal records could land in different hash buckets.
    shifted.date = sampleDate().toOffsetFromUtc(-5 * 3600);
    EXPECT_EQ(shifted, stillRecord());
    EXPECT_EQ(qHash(shifted), qHash(stillRecord()));

    CaptureRecord negativeZero = fullRecord();
    // Negative zero equals zero although the bits differ, so a hash taken from the raw bits would
    // break the rule that equal records hash alike.
    negativeZero.duration = -0.0;
    CaptureRecord zero = fullRecord();
    zero.duration = 0.0;
    EXPECT_EQ(negativeZero, zero);
    EXPECT_EQ(qHash(negativeZero), qHash(zero));

    CaptureRecord emptyName = stillRecord();
    // The optional now holds an empty string, which is a different state from holding nothing.
    emptyName.fileName = QString();
    EXPECT_NE(emptyName, stillRecord()) << "an empty name is not an absent one";
    CaptureRecord later = stillRecord();
    // One millisecond is the finest step QDateTime stores, so even the smallest change of date
    // must be noticed.
    later.date = sampleDate().addMSecs(1);
    EXPECT_NE(later, stillRecord());
    CaptureRecord taller = stillRecord();
    taller.pixelHeight += 1;
    EXPECT_NE(taller, stillRecord());
}

TEST(CaptureRecord, DateTextForms)
{
    EXPECT_EQ(captureDateText(sampleDate()), QStringLiteral("2026-12-12T10:27:28.123Z"));
    // Reading back the text written above returns the same instant, milliseconds included.
    EXPECT_EQ(captureDateFromText(u"2026-12-12T10:27:28.123Z"), sampleDate());
    // 05:27:28.123 plus the five hours it lies behind UTC gives 10:27:28.123.
    EXPECT_EQ(captureDateFromText(u"2026-12-12T05:27:28.123-05:00"), sampleDate());
    // The reader is strict about form: a lower-case zone letter, a trailing blank and a ten-digit
    // fraction are each refused, not repaired.
    EXPECT_EQ(captureDateFromText(u"2026-12-12T10:27:28.123z"), std::nullopt);
    EXPECT_EQ(captureDateFromText(u"2026-12-12T10:27:28.123Z "), std::nullopt);
    EXPECT_EQ(captureDateFromText(u"2026-12-12T10:27:28.1234567890Z"), std::nullopt);
}

// An offset can carry a date across year 1 or year 9999 in UTC, where the date form cannot
// write it: it reads as the nearest date that can be written, and survives a rewrite.
TEST(CaptureRecord, DatesBeyondTheWritableYearsReadAsTheNearestWritableOne)
{
    // The first date is ten hours into the last day before year 1 in UTC, and the second is 01:00
    // on the first day of year 10000, so both are pulled to the nearest limit. The third misses
    // the lower limit by one millisecond. The last two land exactly on a limit: 14:00 minus 14
    // hours is midnight, and 18:59:59.999 plus 5 hours is 23:59:59.999.
    const struct {
        const char* file;
        QDateTime date;
    } cases[] = {
        {R"({"id":"0F7C3A8E-1B2D-4E5F-8A9B-0C1D2E3F4A5B","date":"0001-01-01T00:00:00+14:00",)"
         R"("mode":"area","pixelWidth":1,"pixelHeight":1,"scale":1})",
         QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
        {R"({"id":"0F7C3A8E-1B2D-4E5F-8A9B-0C1D2E3F4A5B","date":"9999-12-31T20:00:00-0500",)"
         R"("mode":"area","pixelWidth":1,"pixelHeight":1,"scale":1})",
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        {R"({"id":"0F7C3A8E-1B2D-4E5F-8A9B-0C1D2E3F4A5B","date":"0001-01-01T13:59:59.999+14:00",)"
         R"("mode":"area","pixelWidth":1,"pixelHeight":1,"scale":1})",
         QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
        {R"({"id":"0F7C3A8E-1B2D-4E5F-8A9B-0C1D2E3F4A5B","date":"0001-01-01T14:00:00+14:00",)"
         R"("mode":"area","pixelWidth":1,"pixelHeight":1,"scale":1})",
         QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
        {R"({"id":"0F7C3A8E-1B2D-4E5F-8A9B-0C1D2E3F4A5B","date":"9999-12-31T18:59:59.999-05:00",)"
         R"("mode":"area","pixelWidth":1,"pixelHeight":1,"scale":1})",
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
    };
    for (const auto& c : cases) {
        const auto read = CaptureRecord::fromJson(QJsonDocument::fromJson(c.file).object());
        // The checks below dereference the result, so a refused date has to end the test here.
        ASSERT_TRUE(read.has_value()) << c.file;
        EXPECT_EQ(read->date, c.date) << c.file;

        const QJsonObject written = read->toJson();
        EXPECT_EQ(written.value(u"date").toString(), captureDateText(c.date)) << c.file;
        // The comparison above would also hold if both texts were empty, so emptiness is ruled out
        // separately.
        EXPECT_FALSE(written.value(u"date").toString().isEmpty()) << c.file;
        // Decoding the rewritten form must give the same record again, so a date moved to a limit
        // does not shift any further.
        EXPECT_EQ(decodeViaFile(written), read) << text(written);
    }
}
