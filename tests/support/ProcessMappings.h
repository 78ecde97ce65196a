#pragma once

// The process's own memory mappings, read from /proc/self/smaps: for tests of memory that is
// mapped apart from the heap (large layers in huge pages), which HeapMeter does not count.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <functional>
#include <optional>

namespace brackwen::testing {

struct ProcessMapping {
    quintptr from = 0;
    quintptr to = 0;
    qint64 sizeKb = 0;
    qint64 rssKb = 0;          // resident in this process
    QByteArray path;           // the file or name mapped ("/SYSV0000…" for a System V segment), if any
    bool shared = false;       // a shared mapping ("s" in its permissions): shared memory, MIT-SHM
    qint64 hugeKb = 0;         // AnonHugePages
    bool adviseHuge = false;   // madvise(MADV_HUGEPAGE): "hg" among its VmFlags
};

inline QList<ProcessMapping> processMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QList<ProcessMapping> mappings;
    const auto kb = [](const QByteArray& line, int nameLength) {
        return line.mid(nameLength).trimmed().split(' ').value(0).toLongLong();
    };
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        // A mapping's heading ("from-to perms …"); its fields are "Name: value" lines.
        if (dash > 0 && space > dash && line.at(space - 1) != ':') {
            ProcessMapping mapping;
            mapping.from = line.left(dash).toULongLong(nullptr, 16);
            mapping.to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            mapping.shared = line.mid(space + 1, 4).endsWith('s');
            // "from-to perms offset dev inode path": the path is what follows the fifth field.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 5)
                mapping.path = fields.mid(5).join(' ');
            mappings.append(mapping);
        } else if (mappings.isEmpty()) {
            continue;
        } else if (line.startsWith("Size:")) {
            mappings.last().sizeKb = kb(line, 5);
        } else if (line.startsWith("Rss:")) {
            mappings.last().rssKb = kb(line, 4);
        } else if (line.startsWith("AnonHugePages:")) {
            mappings.last().hugeKb = kb(line, 14);
        } else if (line.startsWith("VmFlags:")) {
            mappings.last().adviseHuge = line.mid(8).split(' ').contains("hg");
        }
    }
    return mappings;
}

// The mapping that holds the address; nothing when none does.
inline std::optional<ProcessMapping> mappingAt(const void* address)
{
    const auto at = quintptr(address);
    for (const ProcessMapping& mapping : processMappings()) {
        if (mapping.from <= at && at < mapping.to)
            return mapping;
    }
    return std::nullopt;
}

// Bytes in mappings advised into huge pages.
inline qint64 hugeAdvisedBytes()
{
    qint64 kb = 0;
    for (const ProcessMapping& mapping : processMappings())
        kb += mapping.adviseHuge ? mapping.sizeKb : 0;
    return kb * 1024;
}

} // namespace brackwen::testing
