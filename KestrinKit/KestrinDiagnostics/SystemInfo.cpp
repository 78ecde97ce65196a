/*
 * Gathers facts about the machine and the application as a map of short texts. Most readers go
 * through two helpers that open a file under a given root: one splits it into lines, the other
 * takes its first line. A reader that finds nothing usable tries its second source if it has one,
 * then answers "unknown" or "?", so a missing file does not fail the collection. Chip and memory
 * are also kept in per-process copies, which the argument-free collect() puts into its result.
 */
#include "KestrinKit/KestrinDiagnostics/SystemInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>

namespace kestrin {

namespace {

// Drops the root's trailing slashes, so "/" and "/tmp/fixture/" with "/proc/cpuinfo" give
// "/proc/cpuinfo" and "/tmp/fixture/proc/cpuinfo". The path must begin with a slash, since none is
// added.
QString underRoot(const QString& root, const QString& path)
{
    QString base = root;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

// A file that cannot be opened gives an empty list, while an empty file gives a list of one empty
// line. osRelease() relies on that difference.
QStringList lines(const QString& root, const QString& path)
{
    QFile file(underRoot(root, path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// "key<blanks>: value" -> value, for the first line with that key.
std::optional<QString> firstValue(const QStringList& lines, QLatin1String key)
{
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A colon in first place has no key before it and is passed over. Only the first colon
        // splits, so a value may hold more of them.
        if (colon > 0 && QStringView(line).left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

// Multiplies the block size by the number of blocks whose state is "online". With a size text of
// "8000000", read as hexadecimal (128 MiB), 128 online blocks make 16 GiB. No readable size or no
// online block gives none, and ramGB() turns to memTotal().
std::optional<quint64> onlineMemoryBlocks(const QString& root)
{
    const std::optional<QString> blockSize = SystemInfo::systemValue(root, QStringLiteral("/sys/devices/system/memory/block_size_bytes"));
    bool ok = false;
    const quint64 size = blockSize ? blockSize->toULongLong(&ok, 16) : 0;
    if (!ok || size == 0)
        return std::nullopt;
    quint64 online = 0;
    QDirIterator blocks(underRoot(root, QStringLiteral("/sys/devices/system/memory")), {QStringLiteral("memory*")}, QDir::Dirs);
    while (blocks.hasNext()) {
        blocks.next();
        QFile state(blocks.filePath() + QStringLiteral("/state"));
        if (state.open(QIODevice::ReadOnly) && state.readAll().trimmed() == "online")
            ++online;
    }
    if (online == 0)
        return std::nullopt;
    return online * size;
}

// Turns a value such as "16316412 kB" into bytes by removing the unit and multiplying by 1024.
// ramGB() would show that one as 15.
std::optional<quint64> memTotal(const QString& root)
{
    const std::optional<QString> total = firstValue(lines(root, QStringLiteral("/proc/meminfo")), QLatin1String("MemTotal"));
    if (!total)
        return std::nullopt;
    QString kilobytes = *total;
    kilobytes.remove(QLatin1String("kB"));
    bool ok = false;
    const quint64 value = kilobytes.trimmed().toULongLong(&ok);
    return ok ? std::optional(value * 1024) : std::nullopt;
}

// "0-3,6,8-9" -> 7
std::optional<int> countCpuList(const QString& list)
{
    int count = 0;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // One number counts as a range of one. "5-", "1-2-3" and "3-1" are all refused, and one
        // bad part voids the whole list, so that cpuCores() counts /proc/cpuinfo instead of giving
        // a partial sum.
        const QStringList bounds = part.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = bounds.value(0).trimmed().toInt(&firstOk);
        const int last = bounds.size() == 2 ? bounds.value(1).trimmed().toInt(&lastOk) : first;
        if (!firstOk || (bounds.size() == 2 && !lastOk) || bounds.size() > 2 || last < first)
            return std::nullopt;
        count += last - first + 1;
    }
    // An empty list leaves the count at zero, which is reported as unknown, not as no processors.
    return count > 0 ? std::optional(count) : std::nullopt;
}

// Takes off one pair of matching quotes and, inside them only, the backslash before each escaped
// character: "A \"B\"" becomes A "B". The length check keeps a lone quote from being taken for a
// pair.
QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
        static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
        value.replace(escaped, QStringLiteral("\\1"));
    }
    return value;
}

// The second file is read only when the first cannot be opened; the two are not merged. When a key
// comes twice, the later line replaces the earlier one.
QMap<QString, QString> osRelease(const QString& root)
{
    QStringList entries = lines(root, QStringLiteral("/etc/os-release"));
    if (entries.isEmpty())
        entries = lines(root, QStringLiteral("/usr/lib/os-release"));
    QMap<QString, QString> values;
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0 && !entry.startsWith(QLatin1Char('#')))
            values.insert(entry.left(equals).trimmed(), unquoted(entry.mid(equals + 1)));
    }
    return values;
}

} // namespace

SystemInfo::Facts SystemInfo::collect()
{
    // The link target of /proc/self/exe is the path of the running program; appPath() reduces it
    // to "/usr" or "other" before it enters the map.
    Facts facts = collect(AppInfo::main(), QStringLiteral("/"), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    // These replace the values just read with the per-process copies, so chip and memory stay the
    // same in each call of this overload.
    facts[QStringLiteral("chip")] = chip();
    facts[QStringLiteral("ram_gb")] = ramGB();
    return facts;
}

// Everything read from system files follows `root`, but the free space does not: it is measured on
// the real home folder even when a test passes a fixture.
SystemInfo::Facts SystemInfo::collect(const AppInfo& app, const QString& root, const QString& executablePath)
{
    return {
        {QStringLiteral("model"), model(root)},
        {QStringLiteral("chip"), chip(root)},
        {QStringLiteral("ram_gb"), ramGB(root)},
        {QStringLiteral("cpu_cores"), cpuCores(root)},
        {QStringLiteral("macos"), osVersion(root)},
        {QStringLiteral("app_version"), appVersion(app)},
        {QStringLiteral("app_path"), appPath(executablePath)},
        {QStringLiteral("free_disk_gb"), freeDiskGB()},
    };
}

QString SystemInfo::chip()
{
    // A local static is initialised once even when threads arrive together. An "unknown" from the
    // first call is kept as well.
    static const QString value = chip(QStringLiteral("/"));
    return value;
}

QString SystemInfo::ramGB()
{
    static const QString value = ramGB(QStringLiteral("/"));
    return value;
}

QString SystemInfo::model(const QString& root)
{
    const std::optional<QString> name = systemValue(root, QStringLiteral("/sys/class/dmi/id/product_name"));
    return name && !name->isEmpty() ? *name : QStringLiteral("unknown");
}

QString SystemInfo::chip(const QString& root)
{
    const std::optional<QString> name = firstValue(lines(root, QStringLiteral("/proc/cpuinfo")), QLatin1String("model name"));
    return name && !name->isEmpty() ? *name : QStringLiteral("unknown");
}

QString SystemInfo::ramGB(const QString& root)
{
    // The online memory blocks add up to the memory installed; MemTotal leaves out what
    // the firmware and the kernel keep, and would call a 16 GiB machine 15.
    std::optional<quint64> bytes = onlineMemoryBlocks(root);
    if (!bytes)
        bytes = memTotal(root);
    // Shifting by 30 divides by 2^30 and drops the remainder, so anything below 1 GiB reads as 0.
    return bytes ? QString::number(*bytes >> 30) : QStringLiteral("?");
}

QString SystemInfo::cpuCores(const QString& root)
{
    const std::optional<QString> online = systemValue(root, QStringLiteral("/sys/devices/system/cpu/online"));
    std::optional<int> count = online ? countCpuList(*online) : std::nullopt;
    if (!count) {
        const QStringList cpuinfo = lines(root, QStringLiteral("/proc/cpuinfo"));
        // Counts the "processor : N" entries, one for each processor listed; the colon is required
        // so that a line merely starting with the word is not counted.
        const auto processors = std::count_if(cpuinfo.begin(), cpuinfo.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("processor")) && line.contains(QLatin1Char(':'));
        });
        if (processors > 0)
            count = int(processors);
    }
    return count ? QString::number(*count) : QStringLiteral("?");
}

QString SystemInfo::osVersion(const QString& root)
{
    const QMap<QString, QString> release = osRelease(root);
    const QString name = release.value(QStringLiteral("NAME"));
    // VERSION_ID stands in only when VERSION is absent. A VERSION that is present but empty leaves
    // the name alone.
    const QString version = release.value(QStringLiteral("VERSION"), release.value(QStringLiteral("VERSION_ID")));
    if (!name.isEmpty())
        return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
    const QString pretty = release.value(QStringLiteral("PRETTY_NAME"));
    return pretty.isEmpty() ? QStringLiteral("unknown") : pretty;
}

QString SystemInfo::appVersion(const AppInfo& app)
{
    const QString version = app.shortVersion.isEmpty() ? QStringLiteral("?") : app.shortVersion;
    const QString build = app.buildNumber.isEmpty() ? QStringLiteral("?") : app.buildNumber;
    return version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString SystemInfo::appPath(const QString& executablePath)
{
    // The closing slash keeps a folder such as /usrdata from matching, while /usr/local still
    // does.
    return executablePath.startsWith(QLatin1String("/usr/")) ? QStringLiteral("/usr") : QStringLiteral("other");
}

QString SystemInfo::freeDiskGB()
{
    const QStorageInfo volume(QDir::homePath());
    if (!volume.isValid() || !volume.isReady() || volume.bytesAvailable() < 0)
        return QStringLiteral("?");
    // Decimal gigabytes, unlike the binary ones of ramGB(), rounded down: 499,999,999,999 bytes
    // give 499.
    return QString::number(volume.bytesAvailable() / 1'000'000'000);
}

std::optional<QString> SystemInfo::systemValue(const QString& root, const QString& path)
{
    QFile file(underRoot(root, path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(4096);
    // A system file can open and still fail on reading, so the error is checked here; otherwise a
    // failed read would pass for an empty file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Cutting at the zero byte and then at the line end leaves the text before whichever comes
    // first.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const qsizetype feed = bytes.indexOf('\n');
    if (feed >= 0)
        bytes.truncate(feed);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace kestrin
