// The records the settings store reads from JSON (the six settings groups and the previous
// area): the tolerant readers take any object and only objects, each gives values the
// application can use, and what it gives is written back and read again unchanged.

#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/Core/Settings/GeneralSettings.h"
#include "Tarnwick/Core/Settings/HistorySettings.h"
#include "Tarnwick/Core/Geometry/PreviousArea.h"
#include "Tarnwick/Core/Settings/QuickAccessSettings.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"
#include "Tarnwick/Core/Settings/VideoSaveSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

using namespace brackwen::fuzz;
using namespace tarnwick;

template <typename Value, std::size_t N>
bool oneOf(Value value, const std::array<qint64, N>& choices)
{
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// What the record keeps only from older files and never writes.
template <typename Record>
Record withoutLegacy(Record record)
{
    return record;
}

QuickAccessSettings withoutLegacy(QuickAccessSettings record)
{
    record.legacyTurnedOff = false;
    return record;
}

void checkValues(const ScreenshotSettings& s)
{
    FUZZ_CHECK(s.quality >= 0.1 && s.quality <= 1.0);
    FUZZ_CHECK(oneOf(s.timerSeconds, ScreenshotSettings::timerChoices));
    FUZZ_CHECK(s.fileCounter >= 0);
}

void checkValues(const VideoSaveSettings& s)
{
    FUZZ_CHECK(oneOf(s.maxHeight, RecordingSettings::maxHeightChoices));
}

void checkValues(const RecordingSettings& s)
{
    FUZZ_CHECK(oneOf(s.framesPerSecond, RecordingSettings::frameRateChoices));
    FUZZ_CHECK(oneOf(s.maxHeight, RecordingSettings::maxHeightChoices));
    FUZZ_CHECK(oneOf(s.countdownSeconds, RecordingSettings::countdownChoices));
    checkValues(s.editorSave);
}

void checkValues(const HistorySettings& s)
{
    FUZZ_CHECK(oneOf(s.retentionDays, HistorySettings::retentionChoices));
}

void checkValues(const PreviousArea& a)
{
    FUZZ_CHECK(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.width) && std::isfinite(a.height));
}

void checkValues(const GeneralSettings&) { }
void checkValues(const QuickAccessSettings&) { }

enum class Reading { tolerant, strict };

template <typename Record>
void check(const QJsonValue& stored, Reading reading = Reading::tolerant)
{
    const std::optional<Record> record = Record::fromJson(stored);
    FUZZ_CHECK(reading == Reading::strict ? !record || stored.isObject() : record.has_value() == stored.isObject());
    if (!record)
        return;
    checkValues(*record);
    const QByteArray written = QJsonDocument(record->toJson()).toJson();
    const std::optional<Record> reread = Record::fromJson(QJsonDocument::fromJson(written).object());
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == withoutLegacy(*record));
    FUZZ_CHECK(qHash(*reread) == qHash(withoutLegacy(*record)));
    FUZZ_CHECK(QJsonDocument(reread->toJson()).toJson() == written);
}

void checkAll(const QJsonValue& stored)
{
    check<ScreenshotSettings>(stored);
    check<GeneralSettings>(stored);
    check<QuickAccessSettings>(stored);
    check<HistorySettings>(stored);
    check<RecordingSettings>(stored);
    check<VideoSaveSettings>(stored);
    check<PreviousArea>(stored, Reading::strict);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The store keeps each record under its own key of one object: the document itself and
    // each of its values are fed to every reader.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (document.isArray()) {
        for (const QJsonValue& member : document.array())
            checkAll(member);
        return 0;
    }
    const QJsonObject object = document.object();
    checkAll(object);
    for (const QJsonValue& member : object)
        checkAll(member);
    return 0;
}
