#pragma once

#include <QString>

namespace kestrin {

// A short listing of a folder's files with their sizes, for support texts.
class FileInventory {
public:
    FileInventory() = delete;

    // "всего <MiB> МБ, файлов <count>", a line feed, then at most `limit` lines
    // "<path relative to the folder> <KiB> КБ" joined by line feeds. Hidden files are skipped.
    // "нет папки" when there is no such folder.
    static QString list(const QString& folder, int limit);
};

} // namespace kestrin
