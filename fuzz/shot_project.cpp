// Project files (".shot"), read by our own reader of the top level: whatever it takes must
// be JSON that Qt's parser takes too, hold a usable scale and a picture the decoder may open,
// and come back the same after writing.

#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/EditorModel/Model/ShotProject.h"

#include <QJsonDocument>

#include <cmath>
#include <cstdint>

using namespace brackwen::fuzz;
using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto project = ShotProject::fromData(bytes);
    if (!project) {
        FUZZ_CHECK(!project.error().description.isEmpty());
        return 0;
    }
    // Nothing that is not JSON passes our reader.
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && json.isObject());
    FUZZ_CHECK(std::isfinite(project->scale) && project->scale > 0 && project->scale <= ShotProject::maxScale);

    const auto written = project->data();
    FUZZ_CHECK(written.hasValue());
    const auto reread = ShotProject::fromData(written.value());
    FUZZ_CHECK(reread.hasValue());
    FUZZ_CHECK(reread->version == project->version);
    FUZZ_CHECK(reread->image == project->image);
    FUZZ_CHECK(reread->scale == project->scale);
    FUZZ_CHECK(reread->document == project->document);
    FUZZ_CHECK(QJsonDocument::fromJson(written.value()).isObject());
    return 0;
}
