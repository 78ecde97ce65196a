#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <system_error>

namespace tarnwick {

// The file-system calls of the capture store, each answering the system's error code
// (empty on success) so that callers can tell a full disk from a missing permission.
// The members are virtual so that tests can make one call fail the way a full or
// read-only disk would.
//
// Nothing here follows a symbolic link in the last component of a path, except makePath
// and moveToTrash; removeTree never follows one at any depth.
//
// Files and folders are made with the modes the umask leaves, except at or below the private
// folder given at construction: there they are this user's alone (0600, 0700) whatever the
// umask, what is moved in loses others' access, and makePath narrows the private folder
// itself when it was left open. A copy out of it gets the umask's modes again.
class FileLayer {
public:
    enum class Kind { missing, file, folder, other };

    FileLayer() = default;
    explicit FileLayer(QString privateFolder);
    virtual ~FileLayer() = default;

    // What is at the path itself (a symbolic link is `other`); `missing` also when it cannot
    // be examined.
    virtual Kind kind(const QString& path) const;
    // The folder and any missing folders above it; an existing folder is no error.
    virtual std::error_code makePath(const QString& folder) const;
    // The names in the folder, hidden ones included, in the order the file system gives.
    virtual std::error_code list(const QString& folder, QStringList& names) const;
    // For every real subfolder (never a link) of a folder that is no link itself, in the
    // order the file system gives: its name and the whole of its regular file `fileName`.
    // Subfolders whose file is missing, no regular file or larger than `limit` bytes are
    // passed over. One pass with paths relative to the folder: the history listing reads
    // thousands of small files this way.
    virtual std::error_code
    readInSubfolders(const QString& folder, const QString& fileName, qint64 limit,
                     const std::function<void(const QString& subfolder, const QByteArray& bytes)>& found) const;
    // The whole of a regular file; EFBIG when it is larger than `limit` bytes (no limit when negative).
    virtual std::error_code read(const QString& path, QByteArray& bytes, qint64 limit = -1) const;
    // The first `count` bytes of a regular file, fewer when it is shorter.
    virtual std::error_code readStart(const QString& path, QByteArray& bytes, qint64 count) const;
    // Written to a hidden file beside the target, flushed to the disk, then renamed over the
    // target and the folder flushed: a reader sees the old or the new file, never a part.
    virtual std::error_code writeAtomically(const QString& path, const QByteArray& bytes) const;
    // A new file; EEXIST when anything is at the path.
    virtual std::error_code writeNew(const QString& path, const QByteArray& bytes) const;
    // A copy of a regular file as a new file, flushed to the disk; EEXIST when anything is at
    // the target.
    virtual std::error_code copyNew(const QString& source, const QString& target) const;
    // Replaces whatever file is at the target. Both renames flush the target's folder, so
    // that a file reported in place stays there after a crash.
    virtual std::error_code rename(const QString& from, const QString& to) const;
    // EEXIST when anything is at the target; an existing file is never replaced.
    virtual std::error_code renameNoReplace(const QString& from, const QString& to) const;
    // Swaps two existing entries in one step, so that neither name is ever missing. File
    // systems without the swap answer EINVAL (or ENOTSUP, ENOSYS) and leave both as they were.
    virtual std::error_code exchange(const QString& first, const QString& second) const;
    virtual std::error_code removeFile(const QString& path) const;
    // Only an empty folder.
    virtual std::error_code removeEmptyFolder(const QString& folder) const;
    // The folder and everything in it, or nothing: a tree nested too deep, or holding a folder
    // that cannot be read or changed, is refused before anything goes. Symbolic links inside
    // are removed, never followed; a path that is itself a link, or whose parent is one, is
    // refused, so nothing outside is ever touched.
    virtual std::error_code removeTree(const QString& folder) const;
    // Into the user's Trash.
    virtual std::error_code moveToTrash(const QString& path) const;

private:
    // Whether the path is the private folder or lies below it.
    bool isPrivate(const QString& path) const;
    std::error_code makeFolders(const QString& folder) const;
    // After a move: what now lies in the private folder is closed to others.
    void closeIfPrivate(const QString& path) const;

    QString m_privateFolder;
};

} // namespace tarnwick
