/*
 * Checks the plan that says what an uninstall removes, what it keeps and who owns the application
 * file, and then the file operations that measure and remove folders. Plans are built by
 * UninstallPlan::make from a configuration, the home folders, facts about the application file and
 * a flag for keeping the data, and the resulting lists are compared in order. Two rules run
 * through the tests: only a path inside a base folder may be removed, and the place the
 * application runs from decides how it goes. The last tests work on real files, where links must
 * not lead an operation outside its folder.
 */
#include "KestrinKit/KestrinSystem/UninstallPlan.h"

#include "UninstallTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kestrin;
using AppLocation = UninstallPlan::AppLocation;

namespace {

// An application in the user's own bin folder and outside the build folder. The other facts keep
// their defaults, with which the plan comes out as installed.
UninstallPlan::AppFacts userFile(const HomeFolders& home)
{
    UninstallPlan::AppFacts app;
    app.file = home.home + QStringLiteral("/.local/bin/brackwen");
    app.buildDir = QStringLiteral("/src/brackwen/build");
    return app;
}

} // namespace

TEST(UninstallPlan, CoversEveryPlaceTheApplicationWrites)
{
    const AppPlaces places;
    const UninstallPlan plan = UninstallPlan::make(places.configuration(), places.home, userFile(places.home), false,
                                                   places.log, {places.crashes});

    EXPECT_EQ(plan.remove, (QStringList{places.data, places.cache, places.crashes, places.log, places.autostart}));
    EXPECT_EQ(plan.data, QStringList{places.data});
    EXPECT_TRUE(plan.keep.isEmpty());
    EXPECT_EQ(plan.defaultsDomain, places.defaults);
    EXPECT_EQ(plan.appBundle, userFile(places.home).file);
    EXPECT_EQ(plan.appLocation, AppLocation::installed);
    EXPECT_FALSE(plan.keepsData);
}

TEST(UninstallPlan, KeepingDataKeepsTheDataFoldersAndTheSettingsButNotTheRest)
{
    const AppPlaces places;
    Uninstaller::Configuration configuration = places.configuration();
    configuration.keychainServices = {QStringLiteral("service")};
    const UninstallPlan plan =
        UninstallPlan::make(configuration, places.home, userFile(places.home), true, places.log, {places.crashes});

    // Against the full plan only the data folder has moved from remove to keep; cache, crashes,
    // log and autostart entry still go.
    EXPECT_EQ(plan.remove, (QStringList{places.cache, places.crashes, places.log, places.autostart}));
    EXPECT_EQ(plan.keep, QStringList{places.data});
    EXPECT_EQ(plan.data, QStringList{places.data});
    // The settings and the keychain services count as data here, so the plan names neither for
    // removal.
    EXPECT_EQ(plan.defaultsDomain, std::nullopt);
    EXPECT_TRUE(plan.keychainServices.isEmpty());
    EXPECT_TRUE(plan.keepsData);
}

TEST(UninstallPlan, WithoutABundleIdentifierThereIsNoAutostartEntryAndTheLogFolderFollowsTheName)
{
    const AppPlaces places;
    Uninstaller::Configuration configuration = places.configuration();
    // No log folder is passed either, so the plan has to derive one: the state folder plus the
    // name, here /Brackwen.
    configuration.bundleID.clear();
    const UninstallPlan plan =
        UninstallPlan::make(configuration, places.home, userFile(places.home), false, std::nullopt, {});

    EXPECT_EQ(plan.remove, (QStringList{places.data, places.cache, places.home.state + QStringLiteral("/Brackwen")}));
}

TEST(UninstallPlan, AFolderGivenTwiceIsRemovedOnceAndRefusedFoldersAreLeftOut)
{
    const AppPlaces places;
    Uninstaller::Configuration configuration = places.configuration();
    // Five entries come down to two: Documents lies in no base folder, the third is the first with
    // a trailing slash, and the cache is a base folder itself. The log folder is also passed as
    // the log, yet appears in remove once, at its place among the data folders.
    configuration.dataFolders = {places.data, places.home.home + QStringLiteral("/Documents/Brackwen"),
                                 places.data + QStringLiteral("/"), places.log, places.home.cache};
    const UninstallPlan plan =
        UninstallPlan::make(configuration, places.home, userFile(places.home), false, places.log, {});

    EXPECT_EQ(plan.data, (QStringList{places.data, places.log}));
    EXPECT_EQ(plan.remove, (QStringList{places.data, places.log, places.cache, places.autostart}));
}

TEST(UninstallPlan, ASettingsFileOutsideTheApplicationsFoldersIsNeverRemoved)
{
    const AppPlaces places;
    Uninstaller::Configuration configuration = places.configuration();
    // Lies directly in the home folder, which is no base folder. The configuration holds a pointer
    // to it, so it must outlive the call to make.
    UserDefaults outside(places.home.home + QStringLiteral("/defaults.json"));
    configuration.defaults = &outside;
    EXPECT_EQ(UninstallPlan::make(configuration, places.home, userFile(places.home), false, places.log, {})
                  .defaultsDomain,
              std::nullopt);
}

TEST(UninstallPlan, RemovesOnlyWhatLiesInsideABaseFolder)
{
    const HomeFolders home = HomeFolders::under(QStringLiteral("/home/ann"));
    // A path is judged after its dots are resolved, so vendor/../quillmere is accepted and
    // quillmere/../.. is refused. The sharex row shows that a common beginning is not enough: the
    // base must end at a folder boundary.
    const struct {
        const char* path;
        bool removable;
    } cases[] = {
        {"/home/ann/.local/share/quillmere", true},
        {"/home/ann/.local/share/quillmere/History", true},
        {"/home/ann/.cache/quillmere", true},
        {"/home/ann/.local/state/Brackwen", true},
        {"/home/ann/.config/autostart/com.fenwold.quillmere.desktop", true},
        {"/home/ann/.local/share/vendor/../quillmere", true},
        {"/home/ann/.local/share", false}, // a base folder itself
        {"/home/ann/.cache/", false},
        {"/home/ann/.cache/quillmere/../..", false}, // the home folder, reached through dots
        {"/home/ann", false},
        {"/home/ann/Documents/Brackwen", false},
        {"/home/ann/.local", false},
        {"/home/ann/.config/autostart", false}, // shared by every application
        {"/home/ann/.local/share/Trash", false},
        {"/home/ann/.local/share/applications", false},
        {"/home/ann/.local/share/icons", false},
        {"/home/ann/.Local/share/quillmere", false}, // paths compare exactly
        {"/home/ann/.local/sharex/quillmere", false},
        {"/home/bob/.local/share/quillmere", false},
        {".local/share/quillmere", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallPlan::isRemovable(QString::fromUtf8(c.path), home), c.removable) << c.path;
}

TEST(UninstallPlan, ABaseFolderThatIsTheHomeOrAboveItCountsForNothing)
{
    HomeFolders home = HomeFolders::under(QStringLiteral("/home/ann"));
    // The home itself, the root above it and a relative path drop out of bases(), leaving .config.
    // With the root accepted, /etc/passwd would lie inside a base folder, and with the home
    // accepted so would Documents.
    home.data = QStringLiteral("/home/ann");
    home.cache = QStringLiteral("/");
    home.state = QStringLiteral("relative/state");
    EXPECT_EQ(home.bases(), QStringList{QStringLiteral("/home/ann/.config")});
    EXPECT_FALSE(UninstallPlan::isRemovable(QStringLiteral("/home/ann/Documents"), home));
    EXPECT_FALSE(UninstallPlan::isRemovable(QStringLiteral("/etc/passwd"), home));
    EXPECT_TRUE(UninstallPlan::isRemovable(QStringLiteral("/home/ann/.config/quillmere"), home));
}

TEST(UninstallPlan, HomeFoldersFollowTheXdgVariables)
{
    const HomeFolders home = HomeFolders::current();
    // An unset variable reads as an empty string here, so whoever runs the tests has to set all
    // four.
    EXPECT_EQ(home.data, qEnvironmentVariable("XDG_DATA_HOME"));
    EXPECT_EQ(home.config, qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_EQ(home.state, qEnvironmentVariable("XDG_STATE_HOME"));
    EXPECT_EQ(home.cache, qEnvironmentVariable("XDG_CACHE_HOME"));
    EXPECT_EQ(home.home, QDir::homePath());
}

TEST(UninstallPlan, WhereTheApplicationRunsDecidesHowItGoes)
{
    const auto facts = [](const char* file, std::optional<QString> package, bool readOnly, bool writable) {
        UninstallPlan::AppFacts app;
        app.file = QString::fromUtf8(file);
        app.buildDir = QStringLiteral("/src/brackwen/build");
        app.package = std::move(package);
        app.readOnlyVolume = readOnly;
        app.folderWritable = writable;
        return app;
    };
    // The rows fix which fact wins: the build folder over a package and a read-only volume, and a
    // package or a read-only volume over a folder that cannot be written. The buildx row guards
    // against comparing the build path as a bare prefix.
    const struct {
        UninstallPlan::AppFacts app;
        AppLocation location;
    } cases[] = {
        {facts("/home/ann/.local/bin/brackwen", std::nullopt, false, true), AppLocation::installed},
        {facts("/src/brackwen/build/Quillmere/brackwen", std::nullopt, false, true), AppLocation::buildTree},
        {facts("/src/brackwen/build/Quillmere/brackwen", QStringLiteral("brackwen"), true, false),
         AppLocation::buildTree},
        {facts("/src/brackwen/buildx/brackwen", std::nullopt, false, true), AppLocation::installed},
        {facts("/usr/bin/brackwen", QStringLiteral("brackwen"), false, false), AppLocation::systemPackage},
        {facts("/media/stick/brackwen", std::nullopt, true, false), AppLocation::readOnlyVolume},
        {facts("/usr/local/bin/brackwen", std::nullopt, false, false), AppLocation::protectedFolder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallPlan::location(c.app), c.location) << qPrintable(c.app.file);
}

TEST(UninstallPlan, TheOwnersOfTheApplicationAreNamedInThePlan)
{
    const AppPlaces places;
    UninstallPlan::AppFacts app;
    app.file = QStringLiteral("/usr/bin/brackwen");
    app.package = QStringLiteral("brackwen");
    app.folderWritable = false;
    EXPECT_EQ(UninstallPlan::make(places.configuration(), places.home, app, false, places.log, {}).appOwner,
              QStringLiteral("brackwen"));
    // The package stays set from above, so the owner changing to the build folder shows again
    // which of the two wins.
    app.file = QStringLiteral("/src/b/build/brackwen");
    app.buildDir = QStringLiteral("/src/b/build");
    EXPECT_EQ(UninstallPlan::make(places.configuration(), places.home, app, false, places.log, {}).appOwner,
              QStringLiteral("/src/b/build"));
}

TEST(UninstallPlan, TheProbeFindsTheBuildFolderAndTheOwningPackage)
{
    // Holds only when the test program runs from its build tree.
    const UninstallPlan::AppFacts self =
        UninstallPlan::AppFacts::probe(QCoreApplication::applicationFilePath(), AppInfo::main().buildDir);
    EXPECT_EQ(UninstallPlan::location(self), AppLocation::buildTree);
    EXPECT_EQ(self.package, std::nullopt);
    EXPECT_TRUE(self.folderWritable);

    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dpkg-query")).isEmpty())
        << "the package probe needs dpkg-query";
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    // dpkg-query serves as a file known to belong to a package, namely dpkg, which ties the test
    // to systems that use dpkg.
    const UninstallPlan::AppFacts packaged = UninstallPlan::AppFacts::probe(tool, AppInfo::main().buildDir);
    EXPECT_EQ(packaged.package, QStringLiteral("dpkg"));
    EXPECT_EQ(UninstallPlan::location(packaged), AppLocation::systemPackage);
}

TEST(UninstallDiskSize, CountsTheBlocksOfEveryFileButFollowsNoLink)
{
    const AppPlaces places;
    const QString folder = places.data;
    writeFile(folder + QStringLiteral("/a.png"), QByteArray(10'000, 'a'));
    writeFile(folder + QStringLiteral("/History/2026-12/b.png"), QByteArray(50'000, 'b'));
    const QString outside = places.home.home + QStringLiteral("/big.bin");
    writeFile(outside, QByteArray(400'000, 'c'));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));
    // Leads back to a folder that contains this one; following it would count big.bin and run in a
    // circle.
    ASSERT_TRUE(QFile::link(places.home.home, folder + QStringLiteral("/home-link")));

    const qint64 a = UninstallFileOperations::diskSize(folder + QStringLiteral("/a.png"));
    const qint64 b = UninstallFileOperations::diskSize(folder + QStringLiteral("/History/2026-12/b.png"));
    EXPECT_GE(a, 10'000);
    EXPECT_GE(b, 50'000);
    // 10,000 bytes leave a remainder of 272, so a size taken from the file length would fail here:
    // whole blocks are counted.
    EXPECT_EQ(a % 512, 0);
    const qint64 total = UninstallFileOperations::diskSize(folder);
    // Directories and the links themselves may take blocks too, hence a lower bound and not
    // equality.
    EXPECT_GE(total, a + b);
    EXPECT_LT(total, a + b + 400'000) << "a link's target is not the folder's";
    EXPECT_EQ(UninstallFileOperations::diskSize(places.home.home + QStringLiteral("/missing")), 0);
}

TEST(UninstallFileOperations, RemovingAFolderTakesItsLinksButNotTheirTargets)
{
    const AppPlaces places;
    const QString keep = places.home.home + QStringLiteral("/Documents/keep.txt");
    writeFile(keep);
    writeFile(places.data + QStringLiteral("/History/x.png"));
    // A removal that went through this link would delete keep.txt.
    ASSERT_TRUE(QFile::link(places.home.home + QStringLiteral("/Documents"), places.data + QStringLiteral("/docs")));

    // A false result goes with success here: the folder is gone on the next line.
    EXPECT_FALSE(UninstallFileOperations::removeLive(places.data));
    EXPECT_FALSE(isThere(places.data));
    EXPECT_TRUE(QFile::exists(keep));
    EXPECT_TRUE(UninstallFileOperations::existsLive(keep));
    EXPECT_FALSE(UninstallFileOperations::existsLive(places.data));
    // Documents still holds keep.txt, so this is the case of a folder that is not empty.
    EXPECT_FALSE(UninstallFileOperations::removeEmptyDirectoryLive(places.home.home + QStringLiteral("/Documents")));
}
