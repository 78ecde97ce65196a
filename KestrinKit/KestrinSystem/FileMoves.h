#pragma once

#include <QString>

#include <system_error>

namespace kestrin {

// Moves a file to a name that must not exist yet. rename(2) would silently replace an
// existing file; this never does (renameat2 with RENAME_NOREPLACE, or, on file systems
// without it, an exclusive claim of the name first). Fails with file_exists when taken.
std::error_code renameNoReplace(const QString& from, const QString& to);

} // namespace kestrin
