/*
 * Replaces a set of files so that either all of them change or none does. write only creates
 * hidden files and records them; commit then swaps the records in one by one and undoes the
 * earlier ones when one fails. The two hidden names in a record show which extra files exist at
 * the moment, and the destructor cleans up by them.
 */
#include "Tarnwick/Platform/Storage/StagedFiles.h"

#include "Tarnwick/Platform/Storage/FileLayer.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QUuid>

#include <utility>

namespace tarnwick {

namespace {

// Stays in the target's folder, so that a rename does not have to cross file systems:
// "/shots/a.png" has its last slash at 6, and left(7) gives "/shots/" before the dot and the UUID.
QString hiddenSibling(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.left(slash + 1) + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
           + QStringLiteral(".tmp");
}

// Systems report a missing swap operation in different ways. Other errors are real failures and
// must not lead to the copy.
bool isUnsupported(const std::error_code& error)
{
    return error == std::errc::invalid_argument || error == std::errc::function_not_supported
           || error == std::errc::not_supported || error == std::errc::operation_not_supported;
}

} // namespace

StagedFiles::~StagedFiles()
{
    for (const Staged& staged : std::as_const(m_staged)) {
        if (!staged.incoming.isEmpty())
            m_files.removeFile(staged.incoming);
        // Before a commit, old contents still set aside could not be put back: they stay.
        if (m_committed && !staged.previous.isEmpty())
            m_files.removeFile(staged.previous);
    }
}

std::error_code StagedFiles::write(const QString& target, const QByteArray& bytes)
{
    const QString incoming = hiddenSibling(target);
    if (const auto error = m_files.writeNew(incoming, bytes))
        return error;
    m_staged.append({target, incoming, QString()});
    return {};
}

std::error_code StagedFiles::commit()
{
    for (qsizetype i = 0; i < m_staged.size(); ++i) {
        if (const auto error = swapIn(m_staged[i])) {
            // Undone in reverse: if the third file fails (i = 2), records 1 and 0 are put back. A
            // target staged twice thus ends with its oldest contents. The failed record itself is
            // not in place and needs no undoing.
            while (i-- > 0)
                putBack(m_staged[i]);
            return error;
        }
    }
    m_committed = true;
    return {};
}

std::error_code StagedFiles::swapIn(Staged& staged) const
{
    using Kind = FileLayer::Kind;
    const Kind kind = m_files.kind(staged.target);
    if (kind == Kind::folder)
        return std::make_error_code(std::errc::is_a_directory);
    if (kind == Kind::missing) {
        if (const auto error = m_files.renameNoReplace(staged.incoming, staged.target))
            return error;
        staged.incoming.clear();
    } else if (const auto error = m_files.exchange(staged.incoming, staged.target)) {
        if (!isUnsupported(error))
            return error;
        if (const auto copied = replaceByCopy(staged))
            return copied;
    } else {
        // After the exchange the hidden name holds the old contents, so the name moves from
        // incoming to previous.
        staged.previous = std::exchange(staged.incoming, QString());
    }
    staged.inPlace = true;
    return {};
}

// Where the file system cannot swap, the old contents are copied aside first, so that the
// rename over them loses nothing.
std::error_code StagedFiles::replaceByCopy(Staged& staged) const
{
    const QString previous = hiddenSibling(staged.target);
    if (const auto error = m_files.copyNew(staged.target, previous))
        return error;
    if (const auto error = m_files.rename(staged.incoming, staged.target)) {
        // The target was not replaced, so the copy is not needed; incoming stays set for the
        // destructor to remove.
        m_files.removeFile(previous);
        return error;
    }
    staged.incoming.clear();
    staged.previous = previous;
    return {};
}

void StagedFiles::putBack(Staged& staged) const
{
    if (!staged.inPlace)
        return;
    // No old contents means the target did not exist before, so undoing removes it.
    if (staged.previous.isEmpty()) {
        m_files.removeFile(staged.target);
    } else if (const auto error = m_files.rename(staged.previous, staged.target)) {
        AppLog {LogCategory::capture}.error(
            QStringLiteral("Old contents left under a hidden name: ") + AppLog::describe(error),
            AppLog::reportPolicy(error));
        return;
    }
    staged.previous.clear();
    staged.inPlace = false;
}

} // namespace tarnwick
