/*
 * Checks how SystemInfo reads a machine's facts from files under proc, sys and etc, and what it
 * answers when they are absent or malformed. FixtureRoot writes a case's files into a temporary
 * folder that is passed as the root, so the results do not depend on the computer running the
 * test. Some facts have a second source, such as MemTotal behind the memory blocks, and the tables
 * pair the sources with the values expected from them. The last test reads the live machine and
 * looks for the home folder in every value.
 */
#include "KestrinKit/KestrinDiagnostics/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kestrin;

namespace {

using Tree = std::map<QString, QByteArray>;

// A root folder holding the given files (paths relative to the root).
class FixtureRoot {
public:
    // An empty Tree leaves an empty folder, which stands for a machine that has none of these
    // files.
    explicit FixtureRoot(const Tree& files)
    {
        for (const auto& [path, content] : files) {
            const QString full = m_dir.filePath(path);
            QDir().mkpath(QFileInfo(full).absolutePath());
            QFile file(full);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
    }
    // Valid only while this object lives, because m_dir deletes the tree in its destructor.
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The size is hexadecimal without 0x: 8000000 is 134,217,728 bytes or 128 MiB. Blocks are numbered
// from 0 with the online ones first, so 3 online and 1 offline give memory0 to memory2 online and
// memory3 offline.
Tree memoryBlocks(const QByteArray& blockSizeHex, int online, int offline)
{
    Tree files{{QStringLiteral("sys/devices/system/memory/block_size_bytes"), blockSizeHex + '\n'}};
    for (int n = 0; n < online + offline; ++n)
        files[QStringLiteral("sys/devices/system/memory/memory%1/state").arg(n)] = n < online ? "online\n" : "offline\n";
    return files;
}

// Two processor entries with the same model name: cpuCores() has to count 2, while chip() returns
// the name once.
const QByteArray kCpuinfo = "processor\t: 0\n"
                            "vendor_id\t: GenuineIntel\n"
                            "model name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n"
                            "\n"
                            "processor\t: 1\n"
                            "model name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n";

} // namespace

TEST(SystemInfoTest, ReadsTheMachineFromAFixtureTree)
{
    Tree files = memoryBlocks("8000000", 128, 2);
    files[QStringLiteral("sys/class/dmi/id/product_name")] = "ThinkPad X1 Carbon Gen 9\n";
    files[QStringLiteral("proc/cpuinfo")] = kCpuinfo;
    files[QStringLiteral("proc/meminfo")] = "MemTotal:       16249212 kB\nMemFree: 1 kB\n";
    // Eight processors here against two in the cpuinfo text, so the expected 8 shows that this
    // list is preferred.
    files[QStringLiteral("sys/devices/system/cpu/online")] = "0-7\n";
    files[QStringLiteral("etc/os-release")] = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n";
    const FixtureRoot root(files);

    AppInfo app;
    app.shortVersion = QStringLiteral("0.1.0");
    app.buildNumber = QStringLiteral("42");
    const SystemInfo::Facts facts = SystemInfo::collect(app, root.path(), QStringLiteral("/usr/bin/brackwen"));
    // The keys come sorted. macos holds the system's name on Linux as well, and free_disk_gb is
    // checked only for presence, since its value depends on the disk in use.
    EXPECT_EQ(facts.keys(), (QStringList{QStringLiteral("app_path"), QStringLiteral("app_version"), QStringLiteral("chip"),
                                         QStringLiteral("cpu_cores"), QStringLiteral("free_disk_gb"), QStringLiteral("macos"),
                                         QStringLiteral("model"), QStringLiteral("ram_gb")}));
    EXPECT_EQ(facts[QStringLiteral("model")], QStringLiteral("ThinkPad X1 Carbon Gen 9"));
    EXPECT_EQ(facts[QStringLiteral("chip")], QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"));
    // 128 online blocks of 128 MiB; MemTotal alone would say 15.
    EXPECT_EQ(facts[QStringLiteral("ram_gb")], QStringLiteral("16"));
    EXPECT_EQ(facts[QStringLiteral("cpu_cores")], QStringLiteral("8"));
    EXPECT_EQ(facts[QStringLiteral("macos")], QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(facts[QStringLiteral("app_version")], QStringLiteral("0.1.0 (42)"));
    EXPECT_EQ(facts[QStringLiteral("app_path")], QStringLiteral("/usr"));
}

TEST(SystemInfoTest, AnEmptyTreeGivesTheUnknownValues)
{
    const FixtureRoot root({});
    // Texts fall back to unknown, numbers to a question mark.
    EXPECT_EQ(SystemInfo::model(root.path()), QStringLiteral("unknown"));
    EXPECT_EQ(SystemInfo::chip(root.path()), QStringLiteral("unknown"));
    EXPECT_EQ(SystemInfo::ramGB(root.path()), QStringLiteral("?"));
    EXPECT_EQ(SystemInfo::cpuCores(root.path()), QStringLiteral("?"));
    EXPECT_EQ(SystemInfo::osVersion(root.path()), QStringLiteral("unknown"));
}

TEST(SystemInfoTest, MemoryInWholeGibibytes)
{
    struct Case {
        Tree files;
        QString expected;
    };
    // Values are rounded down. One GiB is 1,048,576 kB, so 8388607 kB is one kB short of 8 GiB and
    // gives 7. Only online blocks count: 0x40000000 is 1 GiB, so three online and one offline give
    // 3, and 64 blocks of 128 MiB give 8. A MemTotal that is not a number gives a question mark.
    const Case cases[] = {
        // 17,179,869,184 bytes and 8,589,933,568 bytes (just under 8 GiB).
        {{{QStringLiteral("proc/meminfo"), "MemTotal: 16777216 kB\n"}}, QStringLiteral("16")},
        {{{QStringLiteral("proc/meminfo"), "MemTotal: 8388607 kB\n"}}, QStringLiteral("7")},
        {{{QStringLiteral("proc/meminfo"), "MemFree: 1 kB\nMemTotal:\t 1048576 kB\n"}}, QStringLiteral("1")},
        {{{QStringLiteral("proc/meminfo"), "MemTotal: lots\n"}}, QStringLiteral("?")},
        {memoryBlocks("8000000", 64, 0), QStringLiteral("8")},
        {memoryBlocks("40000000", 3, 1), QStringLiteral("3")},
        // No online block: the blocks say nothing, MemTotal does.
        {[] {
             Tree t = memoryBlocks("8000000", 0, 4);
             t[QStringLiteral("proc/meminfo")] = "MemTotal: 4194304 kB\n";
             return t;
         }(),
         QStringLiteral("4")},
    };
    for (const Case& c : cases) {
        const FixtureRoot root(c.files);
        EXPECT_EQ(SystemInfo::ramGB(root.path()), c.expected) << qPrintable(c.files.begin()->first);
    }
}

TEST(SystemInfoTest, CountsOnlineProcessors)
{
    struct Case {
        Tree files;
        QString expected;
    };
    // Ranges include both ends: 0-3,6-7 is 4 + 2 = 6 and 0-3,8,10-11 is 4 + 1 + 2 = 7. If the list
    // is missing or cannot be parsed, the processor lines of cpuinfo are counted, here 2.
    const Case cases[] = {
        {{{QStringLiteral("sys/devices/system/cpu/online"), "0\n"}}, QStringLiteral("1")},
        {{{QStringLiteral("sys/devices/system/cpu/online"), "0-3,6-7\n"}}, QStringLiteral("6")},
        {{{QStringLiteral("sys/devices/system/cpu/online"), "0-3,8,10-11\n"}}, QStringLiteral("7")},
        {{{QStringLiteral("proc/cpuinfo"), kCpuinfo}}, QStringLiteral("2")},
        {{{QStringLiteral("sys/devices/system/cpu/online"), "garbage\n"}, {QStringLiteral("proc/cpuinfo"), kCpuinfo}},
         QStringLiteral("2")},
    };
    for (const Case& c : cases) {
        const FixtureRoot root(c.files);
        EXPECT_EQ(SystemInfo::cpuCores(root.path()), c.expected) << c.files.begin()->second.constData();
    }
}

TEST(SystemInfoTest, OperatingSystemNameAndVersion)
{
    struct Case {
        QString path;
        QByteArray content;
        QString expected;
    };
    // PRETTY_NAME is enough by itself. Without it NAME is joined with VERSION, or with VERSION_ID
    // if there is no VERSION, and stands alone if both are missing. Values may be bare or in
    // single or double quotes, and the backslash before an inner quote is dropped.
    const Case cases[] = {
        {QStringLiteral("etc/os-release"), "NAME=Fedora Linux\nVERSION=\"40 (Workstation Edition)\"\n",
         QStringLiteral("Fedora Linux 40 (Workstation Edition)")},
        {QStringLiteral("etc/os-release"), "NAME='Ubuntu'\nVERSION_ID=\"24.04\"\n", QStringLiteral("Ubuntu 24.04")},
        {QStringLiteral("etc/os-release"), "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", QStringLiteral("Arch Linux")},
        {QStringLiteral("etc/os-release"), "# comment\nPRETTY_NAME=\"Some \\\"Linux\\\"\"\n", QStringLiteral("Some \"Linux\"")},
        // /usr/lib/os-release when /etc has none.
        {QStringLiteral("usr/lib/os-release"), "NAME=openSUSE\nVERSION=\"15.6\"\n", QStringLiteral("openSUSE 15.6")},
    };
    for (const Case& c : cases) {
        const FixtureRoot root({{c.path, c.content}});
        EXPECT_EQ(SystemInfo::osVersion(root.path()), c.expected) << c.content.constData();
    }
}

TEST(SystemInfoTest, ApplicationFacts)
{
    struct VersionCase {
        QString shortVersion;
        QString buildNumber;
        QString expected;
    };
    // A missing part becomes a question mark and leaves the other one in place.
    const VersionCase versions[] = {
        {QStringLiteral("1.2"), QStringLiteral("34"), QStringLiteral("1.2 (34)")},
        {QString(), QStringLiteral("34"), QStringLiteral("? (34)")},
        {QString(), QString(), QStringLiteral("? (?)")},
    };
    for (const VersionCase& c : versions) {
        AppInfo app;
        app.shortVersion = c.shortVersion;
        app.buildNumber = c.buildNumber;
        EXPECT_EQ(SystemInfo::appVersion(app), c.expected) << qPrintable(c.expected);
    }

    // The path is reduced to /usr or other, so a folder below somebody's home is not reported.
    // /usr has to match as a whole folder name: /usrx merely begins with the same letters and
    // gives other, while /usr/local lies below it.
    const std::pair<QString, QString> paths[] = {
        {QStringLiteral("/usr/bin/brackwen"), QStringLiteral("/usr")},
        {QStringLiteral("/usr/local/bin/brackwen"), QStringLiteral("/usr")},
        {QStringLiteral("/home/anna/src/build/Quillmere/brackwen"), QStringLiteral("other")},
        {QStringLiteral("/usrx/brackwen"), QStringLiteral("other")},
        {QString(), QStringLiteral("other")},
    };
    for (const auto& [path, expected] : paths)
        EXPECT_EQ(SystemInfo::appPath(path), expected) << qPrintable(path);
}

TEST(SystemInfoTest, SystemValueStopsAtTheFirstZeroByte)
{
    // Lengths are given because a plain literal would end at its first zero byte: 7 covers abc,
    // the zero and def.
    const FixtureRoot root({{QStringLiteral("a"), QByteArray("abc\0def", 7)},
                            {QStringLiteral("empty"), QByteArray()},
                            {QStringLiteral("zero"), QByteArray("\0abc", 4)},
                            {QStringLiteral("bad"), "caf\xff\n"}});
    EXPECT_EQ(SystemInfo::systemValue(root.path(), QStringLiteral("/a")), QStringLiteral("abc"));
    EXPECT_EQ(SystemInfo::systemValue(root.path(), QStringLiteral("/empty")), QString());
    EXPECT_EQ(SystemInfo::systemValue(root.path(), QStringLiteral("/zero")), QString());
    // The byte 0xff never occurs in UTF-8, so it turns into U+FFFD; the line end is trimmed.
    EXPECT_EQ(SystemInfo::systemValue(root.path(), QStringLiteral("/bad")), QStringLiteral("caf\uFFFD"));
    // An absent file gives no value at all, unlike the empty file above, which gives an empty
    // string.
    EXPECT_EQ(SystemInfo::systemValue(root.path(), QStringLiteral("/missing")), std::nullopt);
}

TEST(SystemInfoTest, TheLiveFactsHoldNoHomeFolder)
{
    // Without arguments the real machine is read, so only the number of facts, their form and
    // their agreement with the single readers can be checked.
    const SystemInfo::Facts facts = SystemInfo::collect();
    EXPECT_EQ(facts.size(), 8);
    bool digits = false;
    facts[QStringLiteral("free_disk_gb")].toULongLong(&digits);
    EXPECT_TRUE(digits) << qPrintable(facts[QStringLiteral("free_disk_gb")]);
    EXPECT_EQ(facts[QStringLiteral("chip")], SystemInfo::chip());
    EXPECT_EQ(facts[QStringLiteral("ram_gb")], SystemInfo::ramGB());
    for (const QString& value : facts)
        EXPECT_FALSE(value.contains(QDir::homePath())) << qPrintable(value);
}
