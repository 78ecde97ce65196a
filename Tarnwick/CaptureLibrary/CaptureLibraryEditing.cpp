// The library's side of editing: edit data, edited pictures, replaced and imported pictures.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/CaptureLibrary/SavedFile.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"

#include <QDateTime>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <system_error>

namespace tarnwick {

namespace {

CaptureResult<QByteArray> encoded(const QImage& image, ImageFormat format, double quality, double scale)
{
    // A scale that is not finite and above zero is replaced by 1 for the encoding; the caller's
    // own value is not changed.
    const double usable = std::isfinite(scale) && scale > 0 ? scale : 1;
    auto bytes = ImageEncoder::encode(image, format, quality, usable);
    if (!bytes)
        return CaptureError::encodingFailed();
    return std::move(*bytes);
}

CaptureResult<QByteArray> png(const QImage& image, double scale)
{
    // PNG is lossless, so the user's quality setting is not consulted and a fixed value is passed.
    return encoded(image, ImageFormat::png, 1, scale);
}

// The record's saved file when it is still the user's saved copy of this picture (a
// regular file, never through a link, with a picture's extension), with the format that
// extension names: only such a file is ever written over.
struct UserFile {
    QUrl url;
    ImageFormat format;
};

// Checks the disk, so callers run it on the thread pool. The format comes from the file's own
// name: a copy saved in one format keeps it after the settings have changed to another.
std::optional<UserFile> userFile(const CaptureItem& item, const FileLayer& files)
{
    const auto path = SavedFile::verified(item, files);
    if (!path)
        return std::nullopt;
    const QUrl url = QUrl::fromLocalFile(*path);
    return UserFile{url, imageFormatFromFileExtension(CaptureNaming::extension(url))};
}

// Reads of the store and of the user's files fail with the system's error; as CaptureErrors.
template <typename Call>
auto reading(Call&& call)
{
    // The inner catch turns the system's error into a CaptureError before it reaches
    // Background::attempt, so callers receive it as a value. The result type follows from what
    // `call` returns.
    return Background::attempt([&] {
        try {
            return call();
        } catch (const std::system_error& error) {
            throw LiveCaptureStore::captureError(error.code());
        }
    });
}

} // namespace

// Tries the picture kept in memory, then reads and decodes the stored file. A read failure and a
// decoding failure both end as nothing, without the reason.
QCoro::Task<std::optional<QImage>> CaptureLibrary::loadImage(CaptureItem item)
{
    if (std::optional<QImage> kept = m_recentPicture.picture(item.id()))
        co_return kept;
    QFuture<std::optional<QImage>> loading = QtConcurrent::run([&store = m_store, url = item.historyURL] {
        const auto bytes = reading([&] { return store.loadPicture(url); });
        // The decoder is asked only when the read succeeded.
        auto decoded = bytes ? ImageDecoder::decode(bytes.value()) : std::nullopt;
        return decoded ? std::optional(std::move(decoded->image)) : std::nullopt;
    });
    co_return co_await loading;
}

// There are three outcomes to tell apart: an error when reading failed, a value holding nothing
// when the capture has no edit data, and a value holding the bytes.
QCoro::Task<CaptureResult<std::optional<QByteArray>>> CaptureLibrary::loadProject(CaptureItem item)
{
    QFuture<CaptureResult<std::optional<QByteArray>>> loading
        = QtConcurrent::run([&store = m_store, url = item.historyURL] { return reading([&] { return store.loadProject(url); }); });
    co_return co_await loading;
}

// The ticket is taken before the first suspension, so tickets follow the order of the calls.
QCoro::Task<MaybeError> CaptureLibrary::saveProject(QByteArray data, CaptureItem item)
{
    const QUrl url = item.historyURL;
    const qint64 ticket = m_projectWrites.ticket(url);
    QFuture<MaybeError> saving = QtConcurrent::run([&writes = m_projectWrites, &store = m_store, data, url, ticket] {
        // Stays empty when writeIfLatest skips the write, which is how an overtaken save reports
        // success. If save A is called before save B but its pool task runs after B took its
        // ticket, A writes nothing and B's data stand.
        MaybeError failed;
        writes.writeIfLatest(url, ticket, [&] { failed = Background::attempt([&] { store.saveProject(data, url); }); });
        return failed;
    });
    co_return co_await saving;
}

MaybeError CaptureLibrary::saveProjectNow(const QByteArray& data, const CaptureItem& item)
{
    // Taking a ticket from the same counter is what overtakes the background saves begun earlier
    // for this capture.
    const qint64 ticket = m_projectWrites.ticket(item.historyURL);
    MaybeError failed;
    // The lambda borrows `failed` and the arguments, and `failed` is read right after the call;
    // writeIfLatest must therefore run it before returning, not later.
    m_projectWrites.writeIfLatest(item.historyURL, ticket, [&] {
        failed = Background::attempt([&] { m_store.saveProject(data, item.historyURL); });
    });
    return failed;
}

// Despite the name, the data need not be unreadable: replaceEdits also uses this for sound edit
// data that belong to a replaced picture.
QCoro::Task<> CaptureLibrary::setAsideUnreadableProject(CaptureItem item)
{
    QFuture<MaybeError> moving = QtConcurrent::run([&store = m_store, url = item.historyURL] {
        return Background::attempt([&] { store.setAsideProject(url); });
    });
    if (const MaybeError failed = co_await moving)
        m_log.error(QStringLiteral("Could not set aside the project: ") + AppLog::describe(*failed),
                    kestrin::ReportPolicy::always);
}

// Encoding runs on the thread pool and the clipboard is set back on the main thread. If encoding
// fails, the clipboard keeps its content.
QCoro::Task<MaybeError> CaptureLibrary::copy(QImage image, double scale)
{
    QFuture<CaptureResult<QByteArray>> encoding = QtConcurrent::run([image, scale] { return png(image, scale); });
    const CaptureResult<QByteArray> bytes = co_await encoding;
    if (!bytes)
        co_return bytes.error();
    m_pasteboard.copyImage(bytes.value());
    co_return std::nullopt;
}

QCoro::Task<CaptureResult<QByteArray>> CaptureLibrary::pngData(QImage image, double scale)
{
    QFuture<CaptureResult<QByteArray>> encoding = QtConcurrent::run([image, scale] { return png(image, scale); });
    co_return co_await encoding;
}

// Writes the user's file only; the picture in the history and the edit data are left alone. An
// existing saved copy is overwritten in its own format, otherwise a new file is made in the
// settings' format.
QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::saveEdited(CaptureItem item, QImage image)
{
    const ScreenshotSettings settings = m_settings.screenshot();
    QFuture<std::optional<UserFile>> checking = QtConcurrent::run([&files = m_files, item] { return userFile(item, files); });
    const std::optional<UserFile> saved = co_await checking;
    if (saved) {
        // The format is that of the existing file; from the settings only the quality is used.
        // Encoding comes first, so a picture that cannot be encoded leaves the user's file
        // untouched.
        QFuture<MaybeError> writing
            = QtConcurrent::run([&store = m_store, image, file = *saved, quality = settings.quality, scale = item.record.scale] {
                  const CaptureResult<QByteArray> bytes = encoded(image, file.format, quality, scale);
                  if (!bytes)
                      return MaybeError(bytes.error());
                  return Background::attempt([&] { store.write(bytes.value(), file.url); });
              });
        if (const MaybeError failed = co_await writing)
            co_return *failed;
        // The record already names this file, so the item goes back as it came and no record is
        // stored.
        co_return item;
    }
    QFuture<CaptureResult<QByteArray>> encoding = QtConcurrent::run(
        [image, format = settings.format, quality = settings.quality, scale = item.record.scale] {
            return encoded(image, format, quality, scale);
        });
    const CaptureResult<QByteArray> bytes = co_await encoding;
    if (!bytes)
        co_return bytes.error();
    co_return co_await save(item, bytes.value());
}

// The history is changed first and the user's saved copy last. A failure in encoding or storing
// returns before the temporary copies, edit data and last item are touched. A failure in the final
// rewrite is returned as an error too, although the history already holds the new picture and
// historyDidChange was sent.
QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::replaceImage(CaptureItem item, QImage image, double scale,
                                                                     std::optional<QByteArray> edits)
{
    // Dropped before the first suspension, so loadImage cannot go on serving the old picture from
    // memory. If the replacement then fails, the cost is one more read and decode.
    m_recentPicture.drop(item.id());
    QFuture<CaptureResult<QByteArray>> encoding = QtConcurrent::run([image, scale] { return png(image, scale); });
    const CaptureResult<QByteArray> bytes = co_await encoding;
    if (!bytes)
        co_return bytes.error();

    // Starting from a copy keeps the id, the date and the history URL; just the size and scale
    // follow the new picture.
    CaptureItem updated = item;
    updated.record.pixelWidth = image.width();
    updated.record.pixelHeight = image.height();
    updated.record.scale = scale;
    // Into the capture's own folder, which its history URL names.
    QFuture<MaybeError> storing = QtConcurrent::run([&store = m_store, data = bytes.value(), updated] {
        return Background::attempt([&] { store.replacePicture(data, updated.record, updated.historyURL); });
    });
    if (const MaybeError failed = co_await storing)
        co_return *failed;

    // These copies show the old picture, and shareableFile would keep handing them out. They go
    // only now, when the new picture is stored.
    removeTemporaryCopies(item);
    // Awaited before the signal, so a listener that reloads the capture on historyDidChange does
    // not meet the new picture while its edit data are still being replaced.
    co_await replaceEdits(item, std::move(edits));
    // Compared after the awaits because another capture may have become the last item meanwhile;
    // that one must not be overwritten.
    if (m_lastItem && m_lastItem->id() == item.id())
        m_lastItem = updated;
    emit historyDidChange();

    const ScreenshotSettings settings = m_settings.screenshot();
    QFuture<MaybeError> rewriting = QtConcurrent::run([&store = m_store, &files = m_files, image, item, scale,
                                                       quality = settings.quality] {
        // Verified in the same task that writes. Having no saved copy is no failure: the empty
        // error returned below means success.
        const std::optional<UserFile> saved = userFile(item, files);
        if (!saved)
            return MaybeError();
        const CaptureResult<QByteArray> userBytes = encoded(image, saved->format, quality, scale);
        if (!userBytes)
            return MaybeError(userBytes.error());
        return Background::attempt([&] { store.write(userBytes.value(), saved->url); });
    });
    if (const MaybeError failed = co_await rewriting)
        co_return *failed;
    co_return updated;
}

// The edit data were made for the old picture: the new ones take their place, or without new
// ones (or when those cannot be written) the old ones are set aside, never left over it.
QCoro::Task<> CaptureLibrary::replaceEdits(CaptureItem item, std::optional<QByteArray> edits)
{
    // Returns early only when the new edit data were taken. After a failed write it goes on as if
    // none had been given, so the old data are still dealt with.
    if (edits) {
        const MaybeError failed = co_await saveProject(*edits, item);
        if (!failed)
            co_return;
        m_log.error(QStringLiteral("Could not store the edit data of the changed picture: ") + AppLog::describe(*failed),
                    kestrin::ReportPolicy::always);
    }
    // Looked up first because a capture without edit data has nothing to move aside.
    const CaptureResult<std::optional<QByteArray>> project = co_await loadProject(item);
    if (project && project.value())
        co_await setAsideUnreadableProject(item);
}

QCoro::Task<MaybeError> CaptureLibrary::writeFile(QByteArray data, QUrl file)
{
    QFuture<MaybeError> writing = QtConcurrent::run([&store = m_store, data, file] {
        return Background::attempt([&] { store.write(data, file); });
    });
    co_return co_await writing;
}

QCoro::Task<CaptureResult<QByteArray>> CaptureLibrary::readFile(QUrl file)
{
    QFuture<CaptureResult<QByteArray>> reading = QtConcurrent::run([file]() -> CaptureResult<QByteArray> {
        if (!file.isLocalFile())
            return CaptureError::writeFailed(QStringLiteral("Not a local file"));
        QFile source(file.toLocalFile());
        if (!source.open(QIODevice::ReadOnly))
            return CaptureError::writeFailed(source.errorString());
        // The size is checked before reading, so an oversized file is not pulled into memory. The
        // limit is inclusive: 3 << 30 is 3,221,225,472 bytes, and a file of exactly that size is
        // read while one byte more is refused.
        if (source.size() > maxReadBytes)
            return CaptureError::writeFailed(QStringLiteral("The file is too large"));
        QByteArray bytes = source.readAll();
        // readAll returns what it got even when reading broke off, and an empty array is also the
        // right answer for an empty file. Only the error state tells a short read from a complete
        // one.
        if (source.error() != QFileDevice::NoError)
            return CaptureError::writeFailed(source.errorString());
        return bytes;
    });
    co_return co_await reading;
}

// The picture is stored as PNG whatever format it came from. The last item, the picture in memory
// and the signal follow only once storing succeeded, so a failed import leaves them as they were.
QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::importImage(QImage image, double scale,
                                                                    std::optional<QString> name)
{
    QFuture<CaptureResult<QByteArray>> encoding = QtConcurrent::run([image, scale] { return png(image, scale); });
    const CaptureResult<QByteArray> bytes = co_await encoding;
    if (!bytes)
        co_return bytes.error();

    CaptureRecord record;
    // A fresh id makes each import a capture of its own, even when the same file is opened twice.
    record.id = QUuid::createUuid();
    // The time of the import, not of the source file, so an old picture is listed among the newest
    // captures.
    record.date = QDateTime::currentDateTimeUtc();
    record.mode = QString(CaptureRecord::importedMode);
    record.pixelWidth = image.width();
    record.pixelHeight = image.height();
    record.scale = scale;
    record.sourceName = std::move(name);
    QFuture<CaptureResult<QUrl>> storing = QtConcurrent::run([&store = m_store, data = bytes.value(), record] {
        return Background::attempt([&] { return store.saveToHistory(data, record); });
    });
    const CaptureResult<QUrl> stored = co_await storing;
    if (!stored)
        co_return stored.error();
    const CaptureItem item{record, stored.value(), std::nullopt, std::nullopt};
    // The editor opens it next: it need not decode the file just written.
    m_recentPicture.keep(record.id, image);
    // Set before the signal, so listeners that ask for lastItem() get the imported capture.
    m_lastItem = item;
    emit historyDidChange();
    co_return item;
}

} // namespace tarnwick
