/*
 * Renames a file without replacing an existing target, first in one kernel call and, where that is
 * not supported, by creating the target exclusively and renaming over it.
 */
#include "KestrinKit/KestrinSystem/FileMoves.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestrin {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// The name is claimed with an exclusive create, so the rename can only replace the claim.
std::error_code renameOverClaim(const QByteArray& from, const QByteArray& to)
{
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return lastError();
    ::close(claim);
    if (::rename(from.constData(), to.constData()) != 0) {
        // Taken before the unlink, which may overwrite errno.
        const std::error_code error = lastError();
        ::unlink(to.constData());
        return error;
    }
    return {};
}

} // namespace

std::error_code renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // These say that the flag or the call is not supported. Other errors, such as EEXIST for a
    // taken name, are final and go to the caller.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return renameOverClaim(source, target);
    return lastError();
}

} // namespace kestrin
