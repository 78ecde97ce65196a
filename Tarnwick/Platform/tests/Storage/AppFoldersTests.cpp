/*
 * Pins down where the application keeps its files: history and recordings, the cache, the runtime
 * folder and the default save folder. The tests set XDG variables, ask AppFolders::current() for a
 * new value each time and compare the paths built from it. Where folders are created or judged,
 * real permissions and owners are checked too, because captures must not be readable by other
 * users. An unusable variable leads to a fallback path rather than an error.
 */
#include "Tarnwick/Platform/Storage/AppFolders.h"

#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using tarnwick::testing::SavedVariable;

namespace {

// Fills in just the identifier, the part of the application info these tests vary.
kestrin::AppInfo appInfo(const char* identifier)
{
    kestrin::AppInfo info;
    info.bundleIdentifier = QString::fromLatin1(identifier);
    return info;
}

// Gives the permission bits without the file type. lstat looks at a link itself instead of its
// target, and if it fails the zeroed status yields 0, which matches none of the modes expected
// here.
mode_t modeOf(const QString& path)
{
    struct stat status { };
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST(AppFoldersTest, ApplicationFolderNameFollowsTheBundleIdentifier)
{
    // Only a final .dev in lower case selects the Dev folder. DEV, devx and a dev in the middle do
    // not count, so a release build never shares a folder with a development build by a near
    // match.
    const struct {
        const char* identifier;
        const char* name;
    } cases[] = {
        {"com.fenwold.quillmere", "quillmere"},
        {"com.fenwold.quillmere.dev", "quillmere Dev"},
        {"com.fenwold.quillmere.DEV", "quillmere"},
        {"com.fenwold.quillmere.devx", "quillmere"},
        {"com.dev.quillmere", "quillmere"},
        {".dev", "quillmere Dev"},
        {"", "quillmere"},
    };
    for (const auto& c : cases) {
        AppFolders folders;
        folders.bundleIdentifier = QString::fromLatin1(c.identifier);
        EXPECT_EQ(folders.applicationFolderName(), QLatin1String(c.name)) << c.identifier;
    }
}

TEST(AppFoldersTest, HistoryAndRecordingsLieInTheDataHome)
{
    // The doubled and the trailing slash must vanish from the result, since paths are compared as
    // text.
    qputenv("XDG_DATA_HOME", "/srv/data//home/");
    const AppFolders dev = AppFolders::current(appInfo("com.fenwold.quillmere.dev"));
    EXPECT_EQ(dev.historyRoot(), QStringLiteral("/srv/data/home/quillmere Dev/History"));
    EXPECT_EQ(dev.recordingsInProgress(), QStringLiteral("/srv/data/home/quillmere Dev/Recordings in progress"));

    // A relative value is no XDG folder.
    qputenv("XDG_DATA_HOME", "relative/share");
    // The fallback is .local/share in the home folder, not a path relative to wherever the program
    // was started.
    const AppFolders release = AppFolders::current(appInfo("com.fenwold.quillmere"));
    EXPECT_EQ(release.historyRoot(), QDir::homePath() + QStringLiteral("/.local/share/quillmere/History"));
}

TEST(AppFoldersTest, StoreRootIsTheHistoryRootOfTheRunningApplication)
{
    const QString expected = AppFolders::current().historyRoot();
    EXPECT_EQ(LiveCaptureStore::historyRoot(), expected);
    // The store derives this folder from its root, AppFolders from the data home. If the two
    // disagreed, recordings would be written in one place and looked for in another.
    EXPECT_EQ(LiveCaptureStore(expected).recordingsFolder(), AppFolders::current().recordingsInProgress());
    // Also confirms that the history lies inside the data home set for the tests. The added slash
    // keeps a sibling with a longer name from matching.
    EXPECT_TRUE(expected.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + u'/')) << expected.toStdString();
}

TEST(AppFoldersTest, TemporaryRootIsPerUser)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    EXPECT_EQ(AppFolders::current().temporaryRoot(), runtime + QStringLiteral("/quillmere"));

    // Not in the shared temporary folder, where another user could make it first.
    qunsetenv("XDG_RUNTIME_DIR");
    const AppFolders folders = AppFolders::current();
    EXPECT_EQ(folders.temporaryRoot(), folders.cacheFolder());
    // Compares the parent folder, so a subfolder made directly in the temporary folder would be
    // caught as well.
    EXPECT_NE(QFileInfo(folders.temporaryRoot()).path(), QDir::tempPath());
}

// A runtime folder that others may enter, or that is not ours, is no private place.
TEST(AppFoldersTest, ARuntimeFolderIsTrustedOnlyWhenItIsOursAlone)
{
    const SavedVariable saved("XDG_RUNTIME_DIR");
    const QString home = qEnvironmentVariable("HOME");
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool trusted;
    } cases[] = {
        {"private", 0700, ::getuid(), true},
        {"open to the group", 0750, ::getuid(), false},
        {"open to all", 0777, ::getuid(), false},
        {"someone else's", 0700, ::getuid() + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home + QStringLiteral("/runtime ") + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Set explicitly because the mode mkpath gives depends on the umask. The read-back below
        // needs the exact value.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        // A group of -1 leaves the group unchanged. The owner is compared first, so chown is tried
        // only for the foreign case, which is skipped when the tests lack the right to do it.
        if (c.owner != ::getuid() && ::chown(QFile::encodeName(folder).constData(), c.owner, gid_t(-1)) != 0)
            continue; // Only root can give a folder away.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const AppFolders folders = AppFolders::current();
        // A rejected folder leaves the field empty, and the temporary root then moves to the cache
        // folder.
        EXPECT_EQ(folders.runtimeDirectory, c.trusted ? folder : QString());
        EXPECT_EQ(folders.temporaryRoot(), c.trusted ? folder + QStringLiteral("/quillmere") : folders.cacheFolder());
        EXPECT_EQ(modeOf(folder), c.mode) << "not narrowed: the folder is not ours to change";
    }
    // A variable naming a folder that does not exist counts as no runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/missing")));
    EXPECT_EQ(AppFolders::current().runtimeDirectory, QString());
}

// Copies of movies can be large: they go to the cache on the disk, not to the runtime
// folder, which lives in memory.
TEST(AppFoldersTest, SharedCapturesLiveInTheCache)
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const kestrin::AppInfo release = appInfo("com.fenwold.quillmere");
    EXPECT_EQ(AppFolders::current(release).sharedCaptures(), cache + QStringLiteral("/quillmere/Shared Captures"));
    // The development build has its own folder, so the two builds cannot clear or overwrite each
    // other's copies.
    EXPECT_EQ(AppFolders::current(appInfo("com.fenwold.quillmere.dev")).sharedCaptures(),
              cache + QStringLiteral("/quillmere Dev/Shared Captures"));

    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(AppFolders::current(release).sharedCaptures(),
              QDir::homePath() + QStringLiteral("/.cache/quillmere/Shared Captures"));
}

TEST(AppFoldersTest, SharedCapturesAreMadePrivate)
{
    const AppFolders folders = AppFolders::current();
    // Starting without a cache home forces the call to create all three levels, each of which is
    // then checked for 0700.
    QDir(folders.cacheHome).removeRecursively();
    const auto shared = folders.makeSharedCaptures();
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, folders.sharedCaptures());
    EXPECT_TRUE(QFileInfo(*shared).isDir());
    EXPECT_EQ(modeOf(folders.cacheHome), 0700u);
    EXPECT_EQ(modeOf(folders.cacheFolder()), 0700u);
    EXPECT_EQ(modeOf(*shared), 0700u);

    // A folder left open to others by someone (ourselves) is narrowed again.
    ::chmod(QFile::encodeName(folders.cacheFolder()).constData(), 0755);
    ::chmod(QFile::encodeName(*shared).constData(), 0755);
    // The second call meets existing folders: it must succeed and also repair their modes, not
    // just accept them.
    ASSERT_TRUE(folders.makeSharedCaptures());
    EXPECT_EQ(modeOf(folders.cacheFolder()), 0700u);
    EXPECT_EQ(modeOf(*shared), 0700u);
}

// A link in place of the cache folder could lead private copies into a folder that others can
// read.
TEST(AppFoldersTest, SharedCapturesRefuseALinkedRoot)
{
    AppFolders folders = AppFolders::current();
    const QString elsewhere = qEnvironmentVariable("HOME") + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    // Makes the cache folder's path a symbolic link to elsewhere, so nothing may exist at that
    // path beforehand.
    ASSERT_TRUE(QFile::link(elsewhere, folders.cacheFolder()));

    EXPECT_EQ(folders.makeSharedCaptures(), std::nullopt);
    // The unchanged 0755 shows that the mode was not altered through the link, and the next check
    // that nothing was created behind it.
    EXPECT_EQ(modeOf(elsewhere), 0755u);
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Shared Captures")));
}

// Covers three sources in turn: the environment variable, the Pictures folder in the home when
// nothing else is set, and the entry in user-dirs.dirs. Screenshots is appended to each.
TEST(AppFoldersTest, DefaultSaveFolderIsScreenshotsInPictures)
{
    const SavedVariable saved("XDG_PICTURES_DIR");
    qputenv("XDG_PICTURES_DIR", "/media/pictures");
    EXPECT_EQ(AppFolders::current().defaultSaveFolder(), QStringLiteral("/media/pictures/Screenshots"));

    qunsetenv("XDG_PICTURES_DIR");
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_EQ(AppFolders::current().defaultSaveFolder(), home + QStringLiteral("/Pictures/Screenshots"));

    // Written only now, because the check above needs a configuration without a pictures entry.
    QFile userDirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    // $HOME is literal text in the file, so whoever reads the file has to expand it.
    userDirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    userDirs.close();
    EXPECT_EQ(AppFolders::current().defaultSaveFolder(), home + QStringLiteral("/Bilder/Screenshots"));
}
