// Capture records ("meta.json"): whatever record is read must be written back and read
// again as the same record, or the history would lose it at its next rewrite.

#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/Core/Captures/CaptureRecord.h"

#include <QJsonDocument>

using namespace brackwen::fuzz;
using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString error;
    const std::optional<CaptureRecord> record = CaptureRecord::fromJson(document.object(), &error);
    if (!record) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(record->date.isValid());
    const QString dateText = captureDateText(record->date);
    FUZZ_CHECK(captureDateFromText(dateText) == record->date);

    // Through the file's bytes, as the store writes and reads it.
    const QByteArray written = QJsonDocument(record->toJson()).toJson();
    const std::optional<CaptureRecord> reread = CaptureRecord::fromJson(QJsonDocument::fromJson(written).object());
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *record);
    FUZZ_CHECK(qHash(*reread) == qHash(*record));
    FUZZ_CHECK(QJsonDocument(reread->toJson()).toJson() == written);
    return 0;
}
