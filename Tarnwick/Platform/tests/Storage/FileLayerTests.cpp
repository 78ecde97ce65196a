#include "Tarnwick/Platform/Storage/FileLayer.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

QString home()
{
    return qEnvironmentVariable("HOME");
}

} // namespace

TEST(FileLayerTest, RemoveTreeNeverFollowsALink)
{
    const QString outside = home() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString folder = home() + QStringLiteral("/capture");
    writeFile(folder + QStringLiteral("/sub/inner.txt"), "inner");
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/sub/folder-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), folder + QStringLiteral("/file-link")));
    const QString linkedFolder = home() + QStringLiteral("/linked-capture");
    ASSERT_TRUE(QFile::link(outside, linkedFolder));
    const FileLayer files;

    EXPECT_TRUE(files.removeTree(linkedFolder));
    EXPECT_TRUE(QFileInfo(linkedFolder).isSymLink());
    EXPECT_EQ(files.removeTree(folder), std::error_code());
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(treeOf(outside), QStringList({"keep.txt"}));
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

// A parent swapped for a link after the folder was found leads outside: nothing there goes.
TEST(FileLayerTest, RemoveTreeRefusesAFolderBelowALinkedParent)
{
    const QString outside = home() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/capture/keep.txt"), "keep");
    const QString month = home() + QStringLiteral("/month");
    ASSERT_TRUE(QFile::link(outside, month));
    const FileLayer files;

    EXPECT_TRUE(files.removeTree(month + QStringLiteral("/capture")));
    EXPECT_EQ(readFile(outside + QStringLiteral("/capture/keep.txt")), QByteArray("keep"));
}

TEST(FileLayerTest, RenameNoReplaceKeepsAnExistingFile)
{
    writeFile(home() + QStringLiteral("/a"), "a");
    writeFile(home() + QStringLiteral("/b"), "b");
    const FileLayer files;

    EXPECT_EQ(files.renameNoReplace(home() + QStringLiteral("/a"), home() + QStringLiteral("/b")), posix(EEXIST));
    EXPECT_EQ(readFile(home() + QStringLiteral("/a")), QByteArray("a"));
    EXPECT_EQ(readFile(home() + QStringLiteral("/b")), QByteArray("b"));
    EXPECT_EQ(files.renameNoReplace(home() + QStringLiteral("/a"), home() + QStringLiteral("/c")), std::error_code());
    EXPECT_EQ(readFile(home() + QStringLiteral("/c")), QByteArray("a"));
}

TEST(FileLayerTest, FailedAtomicWriteLeavesNoTemporaryFile)
{
    const QString folder = home() + QStringLiteral("/folder");
    QDir().mkpath(folder + QStringLiteral("/target"));
    const FileLayer files;

    EXPECT_EQ(files.writeAtomically(folder + QStringLiteral("/target"), "bytes"), posix(EISDIR));
    EXPECT_EQ(files.writeAtomically(folder + QStringLiteral("/missing/file"), "bytes"), posix(ENOENT));
    EXPECT_EQ(treeOf(folder), QStringList({"target"}));
}

// A removal that stopped half-way would leave a folder neither whole nor gone: a tree too
// deep to take is refused before anything in it goes.
TEST(FileLayerTest, RemoveTreeTakesAllOrNothing)
{
    const struct {
        int levels;
        bool removed;
    } cases[] = {{31, true}, {32, false}, {40, false}};
    const FileLayer files;
    for (const auto& c : cases) {
        const QString folder = home() + QStringLiteral("/capture-") + QString::number(c.levels);
        writeFile(folder + QStringLiteral("/meta.json"), "{}");
        writeFile(folder + QStringLiteral("/capture.png"), "png");
        QString nested = folder;
        for (int level = 0; level < c.levels; ++level) {
            nested += QStringLiteral("/d");
            writeFile(nested + QStringLiteral("/f"), "level");
        }
        ASSERT_TRUE(writeFile(nested + QStringLiteral("/inner.txt"), "inner"));
        const auto before = contentsOf(folder);

        const std::error_code error = files.removeTree(folder);
        EXPECT_EQ(!error, c.removed) << c.levels << ": " << error.message();
        EXPECT_EQ(contentsOf(folder), c.removed ? decltype(before)() : before) << c.levels;
        EXPECT_EQ(exists(folder), !c.removed) << c.levels;
    }
}

// A folder that cannot be read or emptied, or a parent the folder cannot leave, would stop
// the removal half-way: the tree is refused before anything goes.
TEST(FileLayerTest, RemoveTreeRefusesATreeItCannotTakeWhole)
{
    if (::geteuid() == 0) {
        ASSERT_TRUE(runAsNobody(QStringLiteral("FileLayerTest.RemoveTreeRefusesATreeItCannotTakeWhole")))
            << "the case could not run as an unprivileged user";
        return;
    }
    const struct {
        const char* locked;
        mode_t mode;
    } cases[] = {{"/sub/unwritable", 0555}, {"/sub/unreadable", 0333}, {"", 0555}};
    const FileLayer files;
    for (const auto& c : cases) {
        const QString parent = home() + QStringLiteral("/month");
        const QString folder = parent + QStringLiteral("/capture");
        for (const char* name : {"/meta.json", "/capture.png", "/document.json", "/sub/a", "/sub/unwritable/b",
                                 "/sub/unreadable/c", "/sub/z"})
            writeFile(folder + QLatin1String(name), name);
        // Inside the tree, or else its parent.
        const QString locked = c.locked[0] ? folder + QLatin1String(c.locked) : parent;
        const auto before = contentsOf(parent);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), c.mode), 0);

        EXPECT_EQ(files.removeTree(folder), posix(EACCES)) << c.locked;
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        EXPECT_EQ(contentsOf(parent), before) << c.locked;
    }
}
