/*
 * Exercises FeaturePlugin::open, which takes an interface type, reads its static `name` and
 * returns either a pointer to the plugin's entry or a PluginError inside a variant. An entry
 * already linked into the process needs no folder; otherwise the module file is searched for in
 * the folders passed in. The small interface types below carry names chosen to fail in different
 * ways, and errorOf turns each answer into text that the tests compare.
 */
#include "Tarnwick/Core/Images/HeifPlugin.h"
#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;

namespace {

// A feature whose entry no test executable links.
struct AbsentPlugin {
    // The tests write files under this file name. The entry name must stay unlinked, or open could
    // answer from the process and never reach the folders.
    static constexpr kestrin::PluginName name{"brackwen-absent.so", "brackwen_absent_plugin", 1};
    int version;
};

// The heif plugin as another build would ask for it.
struct HeifOfAnotherBuild {
    // Derived from the real version, so it stays off by one when HeifPlugin's version is raised; a
    // literal could one day match.
    static constexpr kestrin::PluginName name{"brackwen-heif.so", "brackwen_heif_plugin", HeifPlugin::name.version + 1};
    int version;
};

// A shared library this process has loaded, to stand for a module without our entry.
QString loadedLibrary(const QString& start)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // Read in one go because procfs files report a size of zero, which makes size-based end checks
    // unreliable.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // A mapping ending in /usr/lib/libz.so.1 yields that path, and its file name passes the
        // prefix test for "libz.so" despite the suffix. Anonymous mappings have no slash, so the
        // contains() check below drops them.
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && QFileInfo(path).fileName().startsWith(start))
            return path;
    }
    return {};
}

// Gives an empty string on success, so an unexpected success shows up as a failed text comparison
// instead of an exception from std::get.
template <typename I>
QString errorOf(const std::variant<const I*, kestrin::PluginError>& answer)
{
    const auto* error = std::get_if<kestrin::PluginError>(&answer);
    return error ? error->description : QString();
}

} // namespace

TEST(FeaturePluginTest, AnEntryLinkedIntoTheProcessIsUsedWithoutAnyFolder)
{
    const auto answer = kestrin::FeaturePlugin::open<HeifPlugin>({});
    ASSERT_TRUE(std::holds_alternative<const HeifPlugin*>(answer)) << errorOf(answer).toStdString();
    const HeifPlugin& plugin = *std::get<const HeifPlugin*>(answer);
    EXPECT_EQ(plugin.version, HeifPlugin::name.version);
    EXPECT_NE(plugin.decode, nullptr);
    EXPECT_FALSE(plugin.decode(QByteArrayView("not a picture")));
}

TEST(FeaturePluginTest, AnInterfaceOfAnotherBuildIsRefused)
{
    // With no folders given, this message can only come from comparing the linked entry's version,
    // not from a file.
    EXPECT_EQ(errorOf(kestrin::FeaturePlugin::open<HeifOfAnotherBuild>({})),
              QStringLiteral("brackwen-heif.so is of another build"));
}

// A module that is missing, unloadable or without the entry is an error that says so, never
// a crash; the folders are tried in order.
TEST(FeaturePluginTest, AMissingOrBrokenModuleIsAnErrorNamingIt)
{
    const QString someLibrary = loadedLibrary(QStringLiteral("libz.so"));
    ASSERT_FALSE(someLibrary.isEmpty());
    struct Case {
        const char* name;
        // An ASSERT inside one of these lambdas leaves only the lambda: the failure is recorded,
        // but the loop below still goes on to open.
        std::function<void(const QString& folder)> place;  // what the folder holds
        QString said;
    };
    const Case cases[] = {
        {"an empty folder", [](const QString&) { }, QStringLiteral("brackwen-absent.so is not in ")},
        {"a file that is no library",
         [](const QString& folder) {
             QFile file(QDir(folder).filePath(QStringLiteral("brackwen-absent.so")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not an ELF file");
         },
         QStringLiteral("brackwen-absent.so cannot be loaded: ")},
        {"a library without the entry",
         [&](const QString& folder) {
             ASSERT_TRUE(QFile::copy(someLibrary, QDir(folder).filePath(QStringLiteral("brackwen-absent.so"))));
         },
         QStringLiteral("brackwen-absent.so has no brackwen_absent_plugin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first folder never holds the module, so the last two cases also prove that the
        // search goes on to the second.
        QTemporaryDir empty;
        QTemporaryDir folder;
        ASSERT_TRUE(empty.isValid() && folder.isValid());
        c.place(folder.path());
        const QString error = errorOf(kestrin::FeaturePlugin::open<AbsentPlugin>({empty.path(), folder.path()}));
        EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
    }
}

TEST(FeaturePluginTest, ModulesAreLookedForBesideTheExecutableFirst)
{
    const QStringList folders = kestrin::FeaturePlugin::defaultFolders();
    ASSERT_EQ(folders.size(), 2);
    // canonicalPath() resolves the /proc link and drops the file name, leaving the executable's
    // real directory.
    EXPECT_EQ(folders[0], QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    EXPECT_TRUE(folders[1].endsWith(QStringLiteral("/brackwen"))) << folders[1].toStdString();
}
