// The error-report queue: whatever the queue folder holds (envelopes of any content, files
// too large, a link to a pipe or a device), pushing keeps at most `capacity` items, and
// delivering drains the queue: each item comes out once, at most maxEnvelopeBytes, the
// pushed ones unchanged and oldest first, and nothing holds the queue up for good.

#include "fuzz/support/FuzzSupport.h"

#include "KestrinKit/KestrinDiagnostics/Envelope.h"
#include "KestrinKit/KestrinDiagnostics/ReportQueue.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

using namespace brackwen::fuzz;
using namespace kestrin;

namespace {

enum class Entry { envelope, oversized, linkToPipe, linkToDevice, folder, count };

// Named after a time of its own: a digit repeated, so older or newer than what push() writes.
QString leftoverName(const QDir& folder, uint8_t age, int index)
{
    return folder.filePath(QString(20, QChar(u'0' + age % 10)) + QStringLiteral("-left-%1.envelope").arg(index));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// What an earlier launch (or something else) left in the folder; answers how many entries.
int leaveEntries(FuzzInput& input, const QDir& folder)
{
    const int entries = input.integer<uint8_t>() % 6;
    for (int i = 0; i < entries; ++i) {
        const auto kind = Entry(input.integer<uint8_t>() % int(Entry::count));
        const QString path = leftoverName(folder, input.integer<uint8_t>(), i);
        switch (kind) {
        case Entry::envelope:
            writeFile(path, input.bytes(input.integer<uint8_t>()));
            break;
        case Entry::oversized: {
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.resize(ReportQueue::maxEnvelopeBytes + 1)); // sparse
            break;
        }
        case Entry::linkToPipe: {
            const QString pipe = folder.filePath(QStringLiteral("pipe-%1").arg(i));
            FUZZ_CHECK(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
            FUZZ_CHECK(QFile::link(pipe, path));
            break;
        }
        case Entry::linkToDevice:
            FUZZ_CHECK(QFile::link(QStringLiteral("/dev/null"), path));
            break;
        case Entry::folder:
            FUZZ_CHECK(QDir().mkpath(path));
            break;
        case Entry::count:
            break;
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QDir folder(freshScratchFolder());
    const int capacity = 1 + input.integer<uint8_t>() % 8;
    const int leftovers = leaveEntries(input, folder);

    ReportQueue queue(folder.path(), capacity);
    QList<QByteArray> pushed;
    const int pushes = input.integer<uint8_t>() % 6;
    for (int i = 0; i < pushes; ++i) {
        pushed.append(input.bytes(input.integer<uint16_t>() % 2048));
        FUZZ_CHECK(queue.push(pushed.constLast()));
        FUZZ_CHECK(queue.count() <= capacity);
    }

    // Delivery: the oldest item, then the next, as the transport takes them.
    QSet<QString> seen;
    qsizetype next = 0; // pushed envelopes come out in the order they went in
    for (int round = 0; round <= leftovers + pushes; ++round) {
        const std::optional<ReportQueue::Item> item = queue.oldest();
        if (!item)
            break;
        FUZZ_CHECK(!seen.contains(item->path));
        seen.insert(item->path);
        FUZZ_CHECK(item->envelope.size() <= ReportQueue::maxEnvelopeBytes);
        Envelope::isWellFormed(item->envelope);
        if (!item->path.contains(u"-left-")) {
            while (next < pushed.size() && pushed.at(next) != item->envelope)
                ++next;
            FUZZ_CHECK(next < pushed.size());
            ++next;
        }
        FUZZ_CHECK(queue.remove(*item));
    }
    FUZZ_CHECK(!queue.oldest().has_value());
    FUZZ_CHECK(queue.count() == 0);
    return 0;
}
