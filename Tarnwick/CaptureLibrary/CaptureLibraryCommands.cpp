// Commands on a capture already in the history: copy, save, export and trash.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/CaptureLibrary/SavedFile.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <system_error>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

using Kind = FileLayer::Kind;

// A file of the history that is about to be read or copied out: a regular file, never
// what a link points to.
void checkHistoryFile(const FileLayer& files, const QUrl& url)
{
    // A missing file fails here too, because its kind is missing rather than file. The check
    // throws, so it must run inside Background::attempt or a Writer, which may throw a
    // CaptureError.
    if (!url.isLocalFile() || files.kind(url.toLocalFile()) != Kind::file)
        throw CaptureError::writeFailed(QStringLiteral("The capture's file is not a regular file"));
}

// A file the user chose is replaced only when it is one: never a link or a folder.
void checkDestination(const FileLayer& files, const QUrl& url)
{
    if (!url.isLocalFile())
        throw CaptureError::writeFailed(QStringLiteral("Not a local file"));
    const Kind kind = files.kind(url.toLocalFile());
    // Missing is accepted because an export normally creates the file; any other kind but a
    // regular file is refused before anything is written.
    if (kind != Kind::missing && kind != Kind::file)
        throw CaptureError::writeFailed(QStringLiteral("Not a regular file"));
}

// The stored PNG as it is; a read failure as the CaptureError it amounts to.
QByteArray storedPicture(const CaptureStoring& store, const QUrl& url)
{
    try {
        return store.loadPicture(url);
    } catch (const std::system_error& error) {
        throw LiveCaptureStore::captureError(error.code());
    }
}

} // namespace

// A recording goes to the clipboard as a file, a picture as PNG bytes. The slow part is awaited
// first and the clipboard is set after resuming on the main thread, so a failure leaves its
// content as it was.
QCoro::Task<MaybeError> CaptureLibrary::copy(CaptureItem item)
{
    if (item.isRecording()) {
        const CaptureResult<QUrl> file = co_await shareableFile(item);
        if (!file)
            co_return file.error();
        m_pasteboard.copyFile(file->toLocalFile());
        co_return std::nullopt;
    }
    // The stored PNG as it is: nothing is decoded or encoded again.
    QFuture<CaptureResult<QByteArray>> reading = QtConcurrent::run([&store = m_store, url = item.historyURL] {
        return Background::attempt([&] { return storedPicture(store, url); });
    });
    const CaptureResult<QByteArray> bytes = co_await reading;
    if (!bytes)
        co_return bytes.error();
    m_pasteboard.copyImage(bytes.value());
    co_return std::nullopt;
}

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::save(CaptureItem item)
{
    // With a verified saved copy the item comes back unchanged, so repeated saves do not pile up
    // files.
    QFuture<bool> checking
        = QtConcurrent::run([&files = m_files, item] { return SavedFile::verified(item, files).has_value(); });
    if (co_await checking)
        co_return item;
    if (item.isRecording()) {
        const QString ext = CaptureNaming::extension(item.historyURL);
        // The writer runs on the thread pool, so it holds its values by copy and makes a FileLayer
        // of its own. It is a named local because an awaited member must not be handed a temporary
        // lambda.
        const Writer copyMovie = [url = item.historyURL, ext](const CaptureStoring& store, const QString& base,
                                                              const QUrl& folder) {
            checkHistoryFile(FileLayer(), url);
            return store.exportFile(url, base, QString(), ext, folder);
        };
        co_return co_await saveToFolder(item, copyMovie);
    }
    const CaptureResult<QByteArray> bytes = co_await encodeUserFile(item, std::nullopt);
    if (!bytes)
        co_return bytes.error();
    co_return co_await save(item, bytes.value());
}

QCoro::Task<MaybeError> CaptureLibrary::exportTo(CaptureItem item, QUrl file)
{
    if (item.isRecording()) {
        // A movie is copied without conversion, whatever extension the chosen file has.
        QFuture<MaybeError> copying = QtConcurrent::run([&store = m_store, &files = m_files, url = item.historyURL, file] {
            return Background::attempt([&] {
                checkHistoryFile(files, url);
                checkDestination(files, file);
                store.place(url, file, true);
            });
        });
        co_return co_await copying;
    }
    // The chosen file's extension decides the format here, not the settings.
    const ImageFormat format = imageFormatFromFileExtension(CaptureNaming::extension(file));
    const CaptureResult<QByteArray> bytes = co_await encodeUserFile(item, format);
    if (!bytes)
        co_return bytes.error();
    // The destination is checked after the encoding, just before the write, so a link or folder
    // that appeared there meanwhile is still refused.
    QFuture<MaybeError> writing = QtConcurrent::run([&store = m_store, &files = m_files, data = bytes.value(), file] {
        return Background::attempt([&] {
            checkDestination(files, file);
            store.write(data, file);
        });
    });
    co_return co_await writing;
}

QCoro::Task<MaybeError> CaptureLibrary::exportTo(QImage image, double scale, QUrl file)
{
    const ImageFormat format = imageFormatFromFileExtension(CaptureNaming::extension(file));
    // Read before the pool task starts, because the settings belong to the main thread; the task
    // gets the value.
    const double quality = m_settings.screenshot().quality;
    QFuture<MaybeError> writing = QtConcurrent::run([&store = m_store, &files = m_files, image, scale, file, format,
                                                     quality] {
        // A scale of 0, a negative one, NaN or infinity becomes 1; a scale of 2 stays 2.
        const double usable = std::isfinite(scale) && scale > 0 ? scale : 1;
        const auto bytes = ImageEncoder::encode(image, format, quality, usable);
        if (!bytes)
            return MaybeError(CaptureError::encodingFailed());
        return Background::attempt([&] {
            checkDestination(files, file);
            store.write(*bytes, file);
        });
    });
    co_return co_await writing;
}

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::save(CaptureItem item, QUrl file)
{
    // The record is touched only once the file is written. recordChanged merely logs a failure, so
    // the returned item names the new file even when its record could not be stored.
    if (const MaybeError failed = co_await exportTo(item, file))
        co_return *failed;
    CaptureItem updated = item;
    updated.setSavedURL(file);
    co_await recordChanged(updated);
    co_return updated;
}

QCoro::Task<MaybeError> CaptureLibrary::trash(CaptureItem item)
{
    // The temporary copies go even if the trashing below fails; shareableFile makes a new one when
    // it is next asked.
    removeTemporaryCopies(item);
    QFuture<MaybeError> trashing = QtConcurrent::run([&store = m_store, &files = m_files, item, log = m_log] {
        // Holds at most one URL. A file at the recorded path that does not pass verification stays
        // where it is and is logged, while a missing one is passed over silently.
        QList<QUrl> saved;
        if (const auto path = SavedFile::verified(item, files))
            saved.append(QUrl::fromLocalFile(*path));
        else if (item.record.savedFile && files.kind(*item.record.savedFile) != Kind::missing)
            log.warn(QStringLiteral("Left out of the Trash: the saved file is no saved copy of the capture"));
        return Background::attempt([&] { store.trash(item.historyURL, saved); });
    });
    const MaybeError failed = co_await trashing;
    if (failed)
        co_return failed;
    // Reached only after the folder was moved, so a failed trashing does not make the library
    // forget the capture.
    forget(item);
    co_return std::nullopt;
}

} // namespace tarnwick
