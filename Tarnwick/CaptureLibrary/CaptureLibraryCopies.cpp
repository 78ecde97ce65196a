// Temporary and shareable copies in the temporary root.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/CaptureLibrary/SavedFile.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace tarnwick {

namespace {

// The root holds copies of the user's captures: it is this user's alone, or it is not used.
void checkPrivate(const QString& root)
{
    // Called before a temporary folder is emptied or written, so a root that fails the check stops
    // the work while nothing has been changed.
    if (!AppFolders::makePrivateFolder(root))
        throw CaptureError::writeFailed(QStringLiteral("The folder for shared copies is not private to this user"));
}

// Uses its arguments alone and no library state, so temporaryFile can run it on the thread pool
// and temporaryFileNow on the calling thread.
CaptureResult<QByteArray> encodeEdited(const QImage& image, const ScreenshotSettings& settings, double scale)
{
    // Zero, negative, NaN and infinite scales are encoded as 1.
    const double usable = std::isfinite(scale) && scale > 0 ? scale : 1;
    auto bytes = ImageEncoder::encode(image, settings.format, settings.quality, usable);
    if (!bytes)
        return CaptureError::encodingFailed();
    return std::move(*bytes);
}

} // namespace

QString CaptureLibrary::defaultTemporaryRoot()
{
    return AppFolders::current().sharedCaptures();
}

void CaptureLibrary::removeTemporaryFiles(const QString& folder)
{
    FileLayer().removeTree(folder);
}

// The id keeps captures with equal file names apart, and lets removeTemporaryCopies find the
// folder without having a list of what was written.
QString CaptureLibrary::copyFolder(const CaptureItem& item) const
{
    return m_temporaryRoot + u'/' + CaptureNaming::idText(item.id());
}

// Kept apart from copyFolder because a folder is emptied before each export: writing an edited
// picture must not delete the shareable copy that m_dragFiles still names.
QString CaptureLibrary::editedFolder(const CaptureItem& item) const
{
    return m_temporaryRoot + QStringLiteral("/Edited ") + CaptureNaming::idText(item.id());
}

QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::shareableFile(CaptureItem item)
{
    // The hash is main-thread state, so it is looked up here and the pool task gets a copy of the
    // path.
    const std::optional<QString> cached = m_dragFiles.contains(item.id()) ? std::optional(m_dragFiles.value(item.id()))
                                                                          : std::nullopt;
    QFuture<std::optional<QString>> looking = QtConcurrent::run([&files = m_files, item, cached] {
        if (auto saved = SavedFile::verified(item, files))
            return saved;
        // A remembered path counts only while a regular file is still there; if the cache folder
        // was cleared, a new copy is made below.
        if (cached && files.kind(*cached) == FileLayer::Kind::file)
            return cached;
        return std::optional<QString>();
    });
    const std::optional<QString> existing = co_await looking;
    if (existing)
        co_return QUrl::fromLocalFile(*existing);

    const QString folder = copyFolder(item);
    // A starting value only: each branch below assigns a result or returns early.
    CaptureResult<QUrl> made = CaptureError::encodingFailed();
    if (item.isRecording()) {
        made = co_await temporaryRecordingCopy(item, folder);
    } else {
        const CaptureResult<QByteArray> bytes = co_await encodeUserFile(item, std::nullopt);
        if (!bytes)
            co_return bytes.error();
        made = co_await exportTemporary(bytes.value(), item, folder);
    }
    // A failure is not remembered, so the next call tries again.
    if (made)
        m_dragFiles.insert(item.id(), made->toLocalFile());
    co_return made;
}

// The movie is copied without conversion and keeps the extension of its history file. Everything
// already in `folder` is deleted first, so a caller must pass a folder meant for this copy alone.
QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::temporaryRecordingCopy(CaptureItem item, QString folder)
{
    const QString base = baseName(item);
    const QString ext = CaptureNaming::extension(item.historyURL);
    QFuture<CaptureResult<QUrl>> copying = QtConcurrent::run(
        [&store = m_store, &files = m_files, root = m_temporaryRoot, url = item.historyURL, base, ext, folder] {
            return Background::attempt([&] {
                checkPrivate(root);
                files.removeTree(folder);
                return store.exportFile(url, base, QString(), ext, QUrl::fromLocalFile(folder));
            });
        });
    co_return co_await copying;
}

QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::temporaryFile(QImage image, CaptureItem item)
{
    // A copy of the settings, since the pool task reads it while the main thread may go on to
    // change the originals.
    const ScreenshotSettings settings = m_settings.screenshot();
    QFuture<CaptureResult<QByteArray>> encoding = QtConcurrent::run(
        [image, settings, scale = item.record.scale] { return encodeEdited(image, settings, scale); });
    const CaptureResult<QByteArray> bytes = co_await encoding;
    if (!bytes)
        co_return bytes.error();
    const QString folder = editedFolder(item);
    co_return co_await exportTemporary(bytes.value(), item, folder);
}

// The same steps as temporaryFile and exportTemporary, but without suspending: encoding and disk
// work block the calling thread, and the file is there when the call returns. Because nothing
// suspends, a reference to the settings is enough.
CaptureResult<QUrl> CaptureLibrary::temporaryFileNow(const QImage& image, const CaptureItem& item)
{
    const ScreenshotSettings& settings = m_settings.screenshot();
    const CaptureResult<QByteArray> bytes = encodeEdited(image, settings, item.record.scale);
    if (!bytes)
        return bytes.error();
    const QString folder = editedFolder(item);
    const QString base = baseName(item);
    const QString suffix = this->suffix(item);
    const QString ext = fileExtension(settings.format);
    return Background::attempt([&] {
        checkPrivate(m_temporaryRoot);
        m_files.removeTree(folder);
        return m_store.exportData(bytes.value(), base, suffix, ext, QUrl::fromLocalFile(folder));
    });
}

// Into a folder of its own, emptied first, under the name a saved copy would have.
QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::exportTemporary(QByteArray bytes, CaptureItem item, QString folder)
{
    // The names are worked out before the pool task starts, as they draw on the library's
    // main-thread state.
    const QString base = baseName(item);
    const QString suffix = this->suffix(item);
    const QString ext = fileExtension(m_settings.screenshot().format);
    QFuture<CaptureResult<QUrl>> writing = QtConcurrent::run(
        [&store = m_store, &files = m_files, root = m_temporaryRoot, bytes, base, suffix, ext, folder] {
            return Background::attempt([&] {
                checkPrivate(root);
                // Emptying the folder also removes an earlier copy that had a different name or
                // extension, so old versions do not collect.
                files.removeTree(folder);
                return store.exportData(bytes, base, suffix, ext, QUrl::fromLocalFile(folder));
            });
        });
    co_return co_await writing;
}

void CaptureLibrary::removeTemporaryCopies(const CaptureItem& item)
{
    // The remembered path goes together with the file; shareableFile then makes a new copy instead
    // of looking for the deleted one.
    m_dragFiles.remove(item.id());
    m_files.removeTree(copyFolder(item));
    m_files.removeTree(editedFolder(item));
}

} // namespace tarnwick
