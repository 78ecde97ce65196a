/*
 * Runs FileLayer against real files below the folder that HOME names, and looks at what is left on
 * disk as well as at the returned codes. A test lays out files, links or modes with the support
 * helpers, calls the layer, then reads the result back. Success is an empty std::error_code, so
 * EXPECT_TRUE on a returned code asks for a failure. The removal tests check that a refusal leaves
 * the tree as it was. The last two tests give the layer a private folder and compare permission
 * bits.
 */
#include "Tarnwick/Platform/Storage/FileLayer.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Reads the environment on every call and keeps nothing. The tests reuse names: /month is a link
// in one and a real folder in another, so each needs a HOME without the others' leftovers. Were
// HOME unset, the paths would start at the root of the file system.
QString homeFolder()
{
    return qEnvironmentVariable("HOME");
}

} // namespace

TEST(FileLayerTest, RemoveTreeNeverFollowsALink)
{
    // The links sit in three places: inside a subfolder and leading to a folder, at the top of the
    // tree and leading to a file, and as the very path handed to removeTree.
    const QString outside = homeFolder() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString folder = homeFolder() + QStringLiteral("/capture");
    writeFile(folder + QStringLiteral("/sub/inner.txt"), "inner");
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/sub/folder-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), folder + QStringLiteral("/file-link")));
    const QString linkedFolder = homeFolder() + QStringLiteral("/linked-capture");
    ASSERT_TRUE(QFile::link(outside, linkedFolder));
    const FileLayer files;

    // A link given as the root is refused, and the link itself has to survive the refusal.
    EXPECT_TRUE(files.removeTree(linkedFolder));
    EXPECT_TRUE(QFileInfo(linkedFolder).isSymLink());
    // Links inside the tree go as entries of their own. Had either been followed, keep.txt would
    // be missing from the checks on the outside folder below.
    EXPECT_EQ(files.removeTree(folder), std::error_code());
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(treeOf(outside), QStringList({"keep.txt"}));
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

// A parent swapped for a link after the folder was found leads outside: nothing there goes.
TEST(FileLayerTest, RemoveTreeRefusesAFolderBelowALinkedParent)
{
    const QString outside = homeFolder() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/capture/keep.txt"), "keep");
    const QString month = homeFolder() + QStringLiteral("/month");
    ASSERT_TRUE(QFile::link(outside, month));
    const FileLayer files;

    // The last part of this path is a true folder and only its parent is a link, so looking at the
    // folder alone would not reveal the detour.
    EXPECT_TRUE(files.removeTree(month + QStringLiteral("/capture")));
    EXPECT_EQ(readFile(outside + QStringLiteral("/capture/keep.txt")), QByteArray("keep"));
}

TEST(FileLayerTest, RenameNoReplaceKeepsAnExistingFile)
{
    writeFile(homeFolder() + QStringLiteral("/a"), "a");
    writeFile(homeFolder() + QStringLiteral("/b"), "b");
    const FileLayer files;

    // A plain POSIX rename would silently replace /b. Here the call fails with EEXIST and both
    // files keep their contents.
    EXPECT_EQ(files.renameNoReplace(homeFolder() + QStringLiteral("/a"), homeFolder() + QStringLiteral("/b")), posix(EEXIST));
    EXPECT_EQ(readFile(homeFolder() + QStringLiteral("/a")), QByteArray("a"));
    EXPECT_EQ(readFile(homeFolder() + QStringLiteral("/b")), QByteArray("b"));
    // The same source then goes to a free name, which shows that the refusal above used nothing
    // up.
    EXPECT_EQ(files.renameNoReplace(homeFolder() + QStringLiteral("/a"), homeFolder() + QStringLiteral("/c")), std::error_code());
    EXPECT_EQ(readFile(homeFolder() + QStringLiteral("/c")), QByteArray("a"));
}

TEST(FileLayerTest, ReadStartTakesTheFirstBytesOfARegularFileOnly)
{
    const QString big = homeFolder() + QStringLiteral("/big"), small = homeFolder() + QStringLiteral("/small");
    // The \x89 escape ends at P, which is no hex digit, so the prefix is four bytes. A limit of 6
    // therefore yields the prefix and two of the 1048576 x characters.
    writeFile(big, QByteArray(1 << 20, 'x').prepend("\x89PNG"));
    writeFile(small, "ab");
    const QString link = homeFolder() + QStringLiteral("/link"), fifo = homeFolder() + QStringLiteral("/fifo");
    ASSERT_EQ(::symlink(QFile::encodeName(big).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const FileLayer files;
    QByteArray bytes;

    EXPECT_EQ(files.readStart(big, bytes, 6), std::error_code());
    EXPECT_EQ(bytes, QByteArray("\x89PNGxx"));
    // A file shorter than the limit is no error: two bytes are there, so two come back.
    EXPECT_EQ(files.readStart(small, bytes, 6), std::error_code());
    EXPECT_EQ(bytes, QByteArray("ab"));
    // The buffer still holds "ab" from the call before, so the emptiness check after this one
    // shows that a failed read clears it.
    EXPECT_TRUE(files.readStart(link, bytes, 6)) << "never through a link";
    EXPECT_TRUE(bytes.isEmpty());
    // An ordinary open of a FIFO for reading waits for a writer. None exists here, so a blocking
    // open would hang the test instead of failing it.
    EXPECT_TRUE(files.readStart(fifo, bytes, 6)) << "a FIFO neither blocks nor reads";
    EXPECT_TRUE(files.readStart(homeFolder() + QStringLiteral("/missing"), bytes, 6));
}

TEST(FileLayerTest, FailedAtomicWriteLeavesNoTemporaryFile)
{
    const QString folder = homeFolder() + QStringLiteral("/folder");
    // The target is made as a folder, so no file can take its name.
    QDir().mkpath(folder + QStringLiteral("/target"));
    const FileLayer files;

    // The two failures differ: here the name is taken by a folder, while below the parent is
    // absent and is not made on the way.
    EXPECT_EQ(files.writeAtomically(folder + QStringLiteral("/target"), "bytes"), posix(EISDIR));
    EXPECT_EQ(files.writeAtomically(folder + QStringLiteral("/missing/file"), "bytes"), posix(ENOENT));
    // A temporary file left beside the target, or a newly made "missing" folder, would show up as
    // a second entry.
    EXPECT_EQ(treeOf(folder), QStringList({"target"}));
}

// A removal that stopped half-way would leave a folder neither whole nor gone: a tree too
// deep to take is refused before anything in it goes.
TEST(FileLayerTest, RemoveTreeTakesAllOrNothing)
{
    // The cases straddle the limit. 31 nested folders make 32 with the root and are removed; one
    // more level is refused, as is a much deeper tree.
    const struct {
        int levels;
        bool removed;
    } cases[] = {{31, true}, {32, false}, {40, false}};
    const FileLayer files;
    for (const auto& c : cases) {
        const QString folder = homeFolder() + QStringLiteral("/capture-") + QString::number(c.levels);
        writeFile(folder + QStringLiteral("/meta.json"), "{}");
        writeFile(folder + QStringLiteral("/capture.png"), "png");
        QString nested = folder;
        // A file at every level makes a partial removal visible wherever it stopped.
        for (int level = 0; level < c.levels; ++level) {
            nested += QStringLiteral("/d");
            writeFile(nested + QStringLiteral("/f"), "level");
        }
        ASSERT_TRUE(writeFile(nested + QStringLiteral("/inner.txt"), "inner"));
        const auto before = contentsOf(folder);

        const std::error_code error = files.removeTree(folder);
        // The code converts to true on failure, so !error means removed.
        EXPECT_EQ(!error, c.removed) << c.levels << ": " << error.message();
        // After a removal the contents must equal an empty value of the same type; after a refusal
        // they must equal the snapshot.
        EXPECT_EQ(contentsOf(folder), c.removed ? decltype(before)() : before) << c.levels;
        EXPECT_EQ(exists(folder), !c.removed) << c.levels;
    }
}

// A folder that cannot be read or emptied, or a parent the folder cannot leave, would stop
// the removal half-way: the tree is refused before anything goes.
TEST(FileLayerTest, RemoveTreeRefusesATreeItCannotTakeWhole)
{
    // Permission bits do not hold root back, so as root the locked folders would stop nothing. The
    // test then runs itself again as an unprivileged user, picked by its full name: renaming the
    // test means changing this string too.
    if (::geteuid() == 0) {
        ASSERT_TRUE(runAsNobody(QStringLiteral("FileLayerTest.RemoveTreeRefusesATreeItCannotTakeWhole")))
            << "the case could not run as an unprivileged user";
        return;
    }
    // Mode 0555 lets a folder be listed but not emptied, and 0333 lets it be changed but not
    // listed. The empty name locks the parent, so the folder could be emptied but not taken out of
    // it.
    const struct {
        const char* locked;
        mode_t mode;
    } cases[] = {{"/sub/unwritable", 0555}, {"/sub/unreadable", 0333}, {"", 0555}};
    const FileLayer files;
    for (const auto& c : cases) {
        const QString parent = homeFolder() + QStringLiteral("/month");
        const QString folder = parent + QStringLiteral("/capture");
        // In name order, a and z lie on either side of the two lockable folders, so a removal
        // starting from either end would lose a file before getting stuck.
        for (const char* name : {"/meta.json", "/capture.png", "/document.json", "/sub/a", "/sub/unwritable/b",
                                 "/sub/unreadable/c", "/sub/z"})
            writeFile(folder + QLatin1String(name), name);
        // Inside the tree, or else its parent.
        const QString locked = c.locked[0] ? folder + QLatin1String(c.locked) : parent;
        // Taken before the chmod, and compared only once the mode is back at 0755, because a 0333
        // folder cannot be listed. The reset also lets the next case write its files again.
        const auto before = contentsOf(parent);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), c.mode), 0);

        EXPECT_EQ(files.removeTree(folder), posix(EACCES)) << c.locked;
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        EXPECT_EQ(contentsOf(parent), before) << c.locked;
    }
}

// With the usual umask 022, what the layer makes or moves into its private folder is this
// user's alone; elsewhere it keeps the umask's modes.
TEST(FileLayerTest, WhatIsMadeInThePrivateFolderIsTheUsersAlone)
{
    // Under this umask a file asked for with 0666 ends as 0644 and a folder asked for with 0777 as
    // 0755, which are the values expected in the shared folder.
    const ScopedUmask umask(022);
    const FileLayer files(homeFolder() + QStringLiteral("/data"));
    const QString source = homeFolder() + QStringLiteral("/source.png");
    ASSERT_TRUE(writeFile(source, "picture"));
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
    const struct {
        const char* folder;
        const char* file;
        const char* subfolder;
    } places[] = {{"data", "600", "700"}, {"shared", "644", "755"}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.folder);
        const QString folder = homeFolder() + u'/' + QLatin1String(place.folder);
        const QString moving = homeFolder() + QStringLiteral("/moving");
        // Neither folder exists yet, so this call makes the top folder as well as the two below
        // it, and the mode of all three is checked.
        ASSERT_EQ(files.makePath(folder + QStringLiteral("/month/capture")), std::error_code());
        ASSERT_EQ(files.writeNew(folder + QStringLiteral("/new"), "x"), std::error_code());
        ASSERT_EQ(files.writeAtomically(folder + QStringLiteral("/atomic"), "x"), std::error_code());
        ASSERT_EQ(files.copyNew(source, folder + QStringLiteral("/copy")), std::error_code());
        for (const char* name : {"moved", "renamed"}) {
            ASSERT_TRUE(writeFile(moving, "x"));
            // The file starts out readable by others, so finding 600 in the private folder proves
            // that the move narrowed it.
            ASSERT_EQ(::chmod(QFile::encodeName(moving).constData(), 0644), 0);
            const QString target = folder + u'/' + QLatin1String(name);
            // Comparing through a string_view compares the text; two const char pointers would
            // compare addresses.
            ASSERT_EQ(name == std::string_view("moved") ? files.renameNoReplace(moving, target) : files.rename(moving, target),
                      std::error_code());
        }
        EXPECT_EQ(QString::number(permissionsOf(folder), 8), QLatin1String(place.subfolder));
        const std::map<std::string, std::string> expected{
            {"atomic", place.file}, {"copy", place.file},       {"month", place.subfolder}, {"month/capture", place.subfolder},
            {"moved", place.file},  {"new", place.file},        {"renamed", place.file},
        };
        EXPECT_EQ(permissionsBelow(folder), expected);
    }
    // Out of the private folder, a copy is a file of the user's like any other.
    ASSERT_EQ(files.copyNew(homeFolder() + QStringLiteral("/data/new"), homeFolder() + QStringLiteral("/shared/out")), std::error_code());
    // The source has mode 0600 in the private folder, so 0644 here shows that a copy takes its
    // mode from where it lands and not from its source.
    EXPECT_EQ(permissionsOf(homeFolder() + QStringLiteral("/shared/out")), 0644u);
}

// An older version left the folder open: the next folder made in it narrows it again. A link
// moved in is moved as it is, never what it points to.
TEST(FileLayerTest, APrivateFolderLeftOpenIsNarrowedButNotWhatALinkPointsTo)
{
    const QString data = homeFolder() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    const QString outside = homeFolder() + QStringLiteral("/outside.png");
    ASSERT_TRUE(writeFile(outside, "x"));
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(outside, homeFolder() + QStringLiteral("/link")));
    const FileLayer files(data);

    // chmod follows links, so narrowing the moved entry by its path would turn outside.png from
    // 0644 into 0600.
    ASSERT_EQ(files.renameNoReplace(homeFolder() + QStringLiteral("/link"), data + QStringLiteral("/link")), std::error_code());
    EXPECT_EQ(permissionsOf(outside), 0644u);
    // Making one subfolder has to bring the existing folder from 0755 to 0700 too, not just give
    // the new one the right mode.
    ASSERT_EQ(files.makePath(data + QStringLiteral("/History")), std::error_code());
    EXPECT_EQ(permissionsOf(data), 0700u);
    EXPECT_EQ(permissionsOf(data + QStringLiteral("/History")), 0700u);
}
