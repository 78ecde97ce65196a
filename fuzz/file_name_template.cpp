// File-name templates: a template and the facts of a capture made from the input must give
// one plain name (no "/", not "", "." or ".."), valid UTF-8, within the byte limits as the
// name is written to disk (QFile::encodeName).

#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/Core/Text/FileNameTemplate.h"

#include <QFile>
#include <QSet>

using namespace brackwen::fuzz;
using namespace tarnwick;

namespace {

void checkPlainName(const QString& name, qsizetype maxBytes)
{
    FUZZ_CHECK(!name.isEmpty() && name != u"." && name != u"..");
    FUZZ_CHECK(!name.contains(u'/') && !name.contains(QChar(0)));
    FUZZ_CHECK(isValidUtf16(name));
    FUZZ_CHECK(QFile::encodeName(name).size() <= maxBytes);
    // Control characters never reach a file name; tabs may.
    for (const QChar c : name)
        FUZZ_CHECK(c == u'\t' || c.category() != QChar::Other_Control);
}

FileNameTemplate::Context contextFrom(FuzzInput& input)
{
    FileNameTemplate::Context context;
    context.date = QDateTime::fromMSecsSinceEpoch(input.integer<qint64>(), QTimeZone::utc());
    // Whole quarter hours within the ±14 h that real zones use (fixed offsets need no zone data).
    context.timeZone = QTimeZone(int(input.integer<uint8_t>() % 113 - 56) * 15 * 60);
    const uint8_t present = input.integer<uint8_t>();
    if (present & 1)
        context.appName = input.text();
    if (present & 2)
        context.windowTitle = input.text();
    context.counter = input.integer<qint64>();
    return context;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString templateText = input.text();
    const FileNameTemplate::Context context = contextFrom(input);

    const QString rendered = FileNameTemplate::render(templateText, context);
    checkPlainName(rendered, FileNameTemplate::maxRenderedBytes);
    FUZZ_CHECK(FileNameTemplate::render(templateText, context) == rendered);

    // Base, suffix and extension as a save would give them; the names the folder already
    // holds are the first few asked about (or all of them).
    const QString base = input.integer<uint8_t>() & 1 ? rendered : input.text();
    const QString suffix = input.text();
    const QString ext = input.text();
    const uint8_t taken = input.integer<uint8_t>();
    // Every name taken: 9999 names are asked for before the random tag, so only with short
    // parts, or the fuzzer spends its time there.
    const bool allTaken = taken == 0xff && (base + suffix + ext).size() <= 64;
    QSet<QString> existing;
    const QString unique = FileNameTemplate::uniqueFileName(base, suffix, ext, [&](const QString& name) {
        checkPlainName(name, FileNameTemplate::maxNameBytes);
        if (!allTaken && existing.size() >= taken)
            return false;
        existing.insert(name);
        return true;
    });
    checkPlainName(unique, FileNameTemplate::maxNameBytes);
    FUZZ_CHECK(!existing.contains(unique));

    const QString text = input.text();
    const qsizetype maxBytes = input.integer<uint8_t>();
    // An inner step: render and uniqueFileName see that what they measure is valid text.
    if (isValidUtf16(text)) {
        const QString cut = FileNameTemplate::prefix(text, maxBytes);
        FUZZ_CHECK(text.startsWith(cut));
        FUZZ_CHECK(QFile::encodeName(cut).size() <= maxBytes);
    }
    return 0;
}
