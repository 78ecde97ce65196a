#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <system_error>

namespace tarnwick {

class FileLayer;

// New contents for several files of one folder, written beside them under hidden names and
// swapped in together at the end. A failure anywhere leaves every file as it was: nothing
// old is overwritten before all the new contents are safely on the disk, and files already
// swapped in are put back when a later one fails.
class StagedFiles {
public:
    explicit StagedFiles(const FileLayer& files) : m_files(files) { }
    // Takes away what is no longer needed: the new contents after a failure, the old ones
    // after a commit.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes the new contents of the target under a hidden name beside it.
    std::error_code write(const QString& target, const QByteArray& bytes);
    // Swaps every staged file in, in the order written. On failure, those already in place
    // get their old contents back (or go, when they were new) and the error is answered.
    std::error_code commit();

private:
    struct Staged {
        QString target;
        // Hidden file with the new contents, until they are in place.
        QString incoming;
        // Hidden file with the old contents, once the new ones are in place over them.
        QString previous;
        bool inPlace = false;
    };

    std::error_code swapIn(Staged& staged) const;
    std::error_code replaceByCopy(Staged& staged) const;
    void putBack(Staged& staged) const;

    const FileLayer& m_files;
    QList<Staged> m_staged;
    bool m_committed = false;
};

} // namespace tarnwick
