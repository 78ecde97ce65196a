/*
 * Builds small folder trees in temporary directories and compares the text FileInventory::list
 * makes of them: a summary line with the total and the file count, then one line per file up to
 * the given limit.
 */
#include "KestrinKit/KestrinDiagnostics/FileInventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

// Creates the parent folders as well. Resizing sets the length without writing any content, which
// keeps the large files cheap.
void makeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// Drops the summary and sorts the rest, so that the tests do not depend on the order in which
// files are found.
QStringList sortedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeFirst();
    lines.sort();
    return lines;
}

} // namespace

TEST(FileInventoryTest, AMissingFolder)
{
    QTemporaryDir dir;
    EXPECT_EQ(FileInventory::list(dir.filePath(QStringLiteral("missing")), 10), QStringLiteral("нет папки"));
    makeFile(dir.filePath(QStringLiteral("file")), 1);
    // A path to a plain file gets the same answer as a missing one.
    EXPECT_EQ(FileInventory::list(dir.filePath(QStringLiteral("file")), 10), QStringLiteral("нет папки"));
}

TEST(FileInventoryTest, ListsFilesWithTheirSizes)
{
    QTemporaryDir dir;
    makeFile(dir.filePath(QStringLiteral("a.png")), 2048);
    makeFile(dir.filePath(QStringLiteral("b.json")), 1000);
    const QString text = FileInventory::list(dir.path(), 10);
    EXPECT_TRUE(text.startsWith(QStringLiteral("всего 0 МБ, файлов 2\n"))) << qPrintable(text);
    // Sizes are whole units rounded down: 2048 bytes give 2, 1000 give 0.
    EXPECT_EQ(sortedLines(text), (QStringList{QStringLiteral("a.png 2 КБ"), QStringLiteral("b.json 0 КБ")}));

    EXPECT_EQ(FileInventory::list(dir.path(), 0), QStringLiteral("всего 0 МБ, файлов 2\n"));
    // The limit shortens the list, not the summary: one line feed means the summary and a single
    // file.
    EXPECT_EQ(FileInventory::list(dir.path(), 1).count(QLatin1Char('\n')), 1);
}

TEST(FileInventoryTest, WalksSubfoldersAndSkipsHiddenOnes)
{
    QTemporaryDir dir;
    makeFile(dir.filePath(QStringLiteral("2025-03/A/capture.png")), 3 * 1'048'576);
    makeFile(dir.filePath(QStringLiteral("2025-03/A/meta.json")), 512);
    // Counting the two hidden files would raise the total from 3 to 22.
    makeFile(dir.filePath(QStringLiteral(".hidden")), 10'000'000);
    makeFile(dir.filePath(QStringLiteral(".cache/x.bin")), 10'000'000);
    const QString text = FileInventory::list(dir.path(), 10);
    EXPECT_TRUE(text.startsWith(QStringLiteral("всего 3 МБ, файлов 2\n"))) << qPrintable(text);
    EXPECT_EQ(sortedLines(text),
              (QStringList{QStringLiteral("2025-03/A/capture.png 3072 КБ"), QStringLiteral("2025-03/A/meta.json 0 КБ")}));
}

TEST(FileInventoryTest, RemovesTheFolderPrefixOnlyOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    // A path below the folder that repeats the folder's own path.
    const QString inner = QStringLiteral("copy") + folder + QStringLiteral("/f.txt");
    // Removing every occurrence of the folder path would also cut the middle out of this name.
    makeFile(folder + QLatin1Char('/') + inner, 10);
    const QString text = FileInventory::list(folder, 10);
    EXPECT_EQ(text, QStringLiteral("всего 0 МБ, файлов 1\n") + inner + QStringLiteral(" 0 КБ"));
}
