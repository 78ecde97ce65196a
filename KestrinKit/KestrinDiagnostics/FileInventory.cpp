/*
 * Walks a folder tree once, adding up file sizes while collecting a limited number of lines, then
 * puts the totals ahead of those lines.
 */
#include "KestrinKit/KestrinDiagnostics/FileInventory.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

namespace kestrin {

QString FileInventory::list(const QString& folder, int limit)
{
    const QDir root(folder);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("нет папки");

    qint64 total = 0;
    qint64 count = 0;
    QStringList lines;
    // Hidden entries are skipped, hidden folders are not entered, links are not followed.
    QDirIterator items(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (items.hasNext()) {
        items.next();
        const QFileInfo item = items.fileInfo();
        if (item.isDir())
            continue;
        const qint64 size = std::max<qint64>(item.size(), 0);
        total += size;
        ++count;
        // Files past the limit still count in the totals. Nothing is sorted, so the iterator's
        // order decides which files get a line.
        if (lines.size() < limit)
            lines.append(root.relativeFilePath(item.filePath()) + QLatin1Char(' ') + QString::number(size / 1024)
                         + QStringLiteral(" КБ"));
    }
    // Whole division rounds down: three files of 700 KiB make 2 MiB, and a 900-byte file shows as
    // 0.
    return QStringLiteral("всего ") + QString::number(total / 1'048'576) + QStringLiteral(" МБ, файлов ")
        + QString::number(count) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

} // namespace kestrin
