#include "Tarnwick/Platform/Storage/FileLayer.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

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
