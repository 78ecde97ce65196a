// Crash records: any file read as one gives a fatal event with one named exception and a
// bounded backtrace, which makes a well-formed envelope.

#include "fuzz/support/FuzzSupport.h"

#include "KestrinKit/KestrinDiagnostics/CrashFile.h"
#include "KestrinKit/KestrinDiagnostics/Envelope.h"

using namespace brackwen::fuzz;
using namespace kestrin;

namespace {
// A crash record keeps a few hundred frames at most, whatever the file holds.
constexpr size_t kMostFrames = 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ReportEvent> event = CrashFile::parse(contents);
    if (!event)
        return 0;
    FUZZ_CHECK(event->level == ReportLevel::fatal);
    FUZZ_CHECK(event->timestamp.isValid());
    FUZZ_CHECK(event->exceptions.size() == 1);
    const ReportException& exception = event->exceptions.front();
    FUZZ_CHECK(!exception.type.isEmpty() && !exception.handled);
    FUZZ_CHECK(exception.mechanismType == u"signal" || exception.mechanismType == u"terminate");
    if (exception.stacktrace) {
        FUZZ_CHECK(!exception.stacktrace->frames.empty());
        FUZZ_CHECK(exception.stacktrace->frames.size() <= kMostFrames);
    }
    FUZZ_CHECK(Envelope::isWellFormed(Envelope(*event).bytes()));
    return 0;
}
