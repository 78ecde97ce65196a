// Recordings in the history: delivery, recovery at launch, the user's copy and GIFs.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cstdio>

namespace tarnwick {

namespace {

// Movies shorter than this are no recording anyone meant to keep.
constexpr double shortestRecovered = 0.5;
// Passed to VideoFiles::thumbnail() in two places: for the picture that goes with a delivery, and
// in measured(), where it only matters that a still comes out at all.
constexpr int deliveryThumbnailPixels = 800;

// Each call draws a new id, so a record made here never stands for an existing capture. The
// extension comes without its dot: "mp4" gives the file name "capture.mp4".
CaptureRecord recordingRecord(QDateTime date, double duration, QSize size, const QString& extension)
{
    CaptureRecord record;
    record.id = QUuid::createUuid();
    record.date = std::move(date);
    record.mode = QString(CaptureRecord::recordingMode);
    record.pixelWidth = size.width();
    record.pixelHeight = size.height();
    record.scale = 1;
    record.fileName = QStringLiteral("capture.") + extension;
    record.duration = duration;
    return record;
}

// The result is in the same folder, with only the last suffix replaced: "/r/a.b.mov" with "mp4"
// becomes "/r/a.b.mp4".
QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    return info.path() + u'/' + info.completeBaseName() + u'.' + extension;
}

// What the launch-time pass learns of a leftover, away from the main thread.
struct Leftover {
    // stays: a good copy was made but could not take the leftover's place; the next launch
    // tries again.
    enum class Outcome { usable, tooShort, unreadable, stays };
    // Starts as unreadable, so a path that returns early, or a recovery that fails, reports that
    // without setting anything.
    Outcome outcome = Outcome::unreadable;
    double duration = 0;
    QSize size;
    QDateTime date;
};

// The length and size of a movie that gives a still; unreadable when one is missing.
Leftover measured(const QString& movie, Leftover leftover)
{
    // All three probes must succeed. Otherwise the leftover goes back as it came in, with its date
    // set and its outcome still unreadable.
    const std::optional<double> duration = VideoFiles::duration(movie);
    const std::optional<QSize> size = VideoFiles::pixelSize(movie);
    if (!duration || !size || !VideoFiles::thumbnail(movie, deliveryThumbnailPixels))
        return leftover;
    leftover.duration = *duration;
    leftover.size = *size;
    // The limit itself is still too short: 0.5 seconds gives tooShort, 0.6 gives usable.
    leftover.outcome = *duration > shortestRecovered ? Leftover::Outcome::usable : Leftover::Outcome::tooShort;
    return leftover;
}

// A clean copy of the leftover's complete fragments is made in a folder of its own beside it
// (so no half-made copy is ever taken for a leftover) and measured; only a copy that reads
// back takes the leftover's place. Otherwise the leftover is left as it was.
Leftover inspectLeftover(const QString& path)
{
    Leftover leftover;
    const QFileInfo info(path);
    // Read before anything is replaced, because after the rename the path names the new copy,
    // which has a birth time of its own. File systems that keep no birth time give an invalid one,
    // and the current time stands in.
    leftover.date = info.birthTime().isValid() ? info.birthTime().toUTC() : QDateTime::currentDateTimeUtc();
    const QString work = info.path() + QStringLiteral("/Recovering");
    // A pass that was cut short may have left its folder behind. It is emptied first so that an
    // old copy can't be mistaken for this one.
    QDir(work).removeRecursively();
    AppFolders::makePrivateFolder(work);
    const QString clean = work + u'/' + info.fileName();
    // A result that converts to true is a failure. In that case nothing is measured and the
    // outcome stays unreadable.
    if (!VideoFiles::recover(path, clean)) {
        leftover = measured(clean, leftover);
        // rename(2) puts the clean copy in the leftover's place in one step.
        if (leftover.outcome != Leftover::Outcome::unreadable
            && std::rename(QFile::encodeName(clean).constData(), QFile::encodeName(path).constData()) != 0)
            leftover.outcome = Leftover::Outcome::stays;
    }
    // After a successful rename the copy has already moved out, so only the folder goes. With any
    // other outcome this discards the copy too.
    QDir(work).removeRecursively();
    return leftover;
}

// Into "Unreadable" beside it, under a name no other file there has.
std::optional<QString> setAside(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.path() + QStringLiteral("/Unreadable");
    // Beside the recordings, as private as they are.
    if (!AppFolders::makePrivateFolder(folder))
        return std::nullopt;
    QString target = folder + u'/' + info.fileName();
    // If "clip.mov" is taken, "clip 2.mov" is tried, then "clip 3.mov", until a name is free.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + u'/' + info.completeBaseName() + u' ' + QString::number(n) + u'.' + info.suffix();
    // QFile::rename() does not overwrite, so a file that turns up under the name after the check
    // makes the move fail instead of being lost.
    return QFile::rename(path, target) ? std::optional(target) : std::nullopt;
}

CaptureError gifError(const VideoFiles::GifFailure& failure)
{
    // Nothing here cancels an export; a cancellation would only come from a bug.
    const CaptureError* error = std::get_if<CaptureError>(&failure);
    return error ? *error : CaptureError::encodingFailed();
}

} // namespace

QUrl CaptureLibrary::newRecordingFile() const
{
    return m_store.newRecordingFile();
}

// Only a failed repackaging or a failed store into the history ends this with an error. Once the
// movie is in the history, a failed save is reported in saveError and the delivery still succeeds.
// The optional copying and saving flags override the settings for this one delivery.
QCoro::Task<CaptureResult<Delivery>> CaptureLibrary::deliverRecording(
    RecordedVideo video, RecordingSettings::FileFormat format, std::optional<QString> appName,
    std::optional<QString> windowTitle, std::optional<QString> sourceName, QDateTime date,
    std::optional<bool> copying, std::optional<bool> saving)
{
    QString movie = video.url;
    if (format == RecordingSettings::FileFormat::mp4) {
        const QString mp4 = withExtension(video.url, QStringLiteral("mp4"));
        // Exactly one of the two files is meant to remain: a failure removes the partial mp4 and
        // keeps the source, a success removes the source. The paths are captured by value because
        // the work runs on a pool thread.
        QFuture<std::optional<CaptureError>> repackaging = QtConcurrent::run([source = video.url, mp4] {
            auto failed = VideoFiles::repackage(source, mp4);
            if (failed)
                QFile::remove(mp4);
            else
                QFile::remove(source);
            return failed;
        });
        const std::optional<CaptureError> failed = co_await repackaging;
        if (failed)
            co_return *failed;
        movie = mp4;
    }
    CaptureRecord record = recordingRecord(date, video.duration, QSize(video.pixelWidth, video.pixelHeight),
                                           CaptureNaming::extension(QUrl::fromLocalFile(movie)));
    record.appName = appName;
    record.windowTitle = windowTitle;
    record.sourceName = sourceName;
    QFuture<CaptureResult<QUrl>> storing = QtConcurrent::run([&store = m_store, movie, record] {
        return Background::attempt([&] { return store.saveRecordingToHistory(QUrl::fromLocalFile(movie), record); });
    });
    const CaptureResult<QUrl> stored = co_await storing;
    if (!stored)
        co_return stored.error();

    Delivery delivery{CaptureItem{record, stored.value(), std::nullopt, std::nullopt}, std::nullopt, std::nullopt};
    QFuture<std::optional<QImage>> still = QtConcurrent::run(
        [path = stored->toLocalFile()] { return VideoFiles::thumbnail(path, deliveryThumbnailPixels); });
    delivery.thumbnail = co_await still;

    const ScreenshotSettings& settings = m_settings.screenshot();
    const bool copies = copying.value_or(settings.copyToClipboard);
    const bool saves = saving.value_or(settings.saveToFile);
    // The history file goes on the clipboard before the save is awaited, so it is there without
    // waiting for the save, and it remains there if the save fails.
    if (copies)
        m_pasteboard.copyFile(stored->toLocalFile());
    if (saves) {
        const CaptureResult<CaptureItem> saved = co_await saveRecording(delivery.item);
        if (saved) {
            // The saved item carries the place of the user's file in its record, so it replaces
            // the one built above. The clipboard then moves on from the history file to the user's
            // copy.
            delivery.item = saved.value();
            if (copies && delivery.item.record.savedFile)
                m_pasteboard.copyFile(*delivery.item.record.savedFile);
        } else {
            delivery.saveError = saved.error();
        }
    }
    // Set after the save, so that the last item includes the saved file. recordChanged(), which
    // runs during the save, updates m_lastItem only when it already holds this id.
    m_lastItem = delivery.item;
    emit historyDidChange();
    co_return delivery;
}

QCoro::Task<int> CaptureLibrary::recoverUnfinishedRecordings()
{
    const QList<QUrl> leftovers = m_store.unfinishedRecordings();
    int count = 0;
    for (const QUrl& leftover : leftovers) {
        // Awaited one at a time, and this must stay so: inspectLeftover() uses a "Recovering"
        // folder beside the leftover and clears it at the start and end, so two running at once in
        // one folder would delete each other's copies.
        const std::optional<CaptureItem> item = co_await recoverRecording(leftover);
        if (!item)
            continue;
        m_lastItem = *item;
        emit historyDidChange();
        ++count;
    }
    if (count > 0)
        m_log.info(QStringLiteral("Recovered ") + QString::number(count) + QStringLiteral(" unfinished recordings"));
    co_return count;
}

// Gives an item only when the recording has entered the history. Every other outcome is dealt with
// here and yields nothing, which the caller leaves out of its count.
QCoro::Task<std::optional<CaptureItem>> CaptureLibrary::recoverRecording(QUrl leftover)
{
    const QString path = leftover.toLocalFile();
    QFuture<Leftover> inspecting = QtConcurrent::run([path] { return inspectLeftover(path); });
    const Leftover found = co_await inspecting;
    // By now the clean copy has taken the leftover's place, so removing this path leaves nothing
    // of the recording.
    if (found.outcome == Leftover::Outcome::tooShort) {
        QFile::remove(path);
        co_return std::nullopt;
    }
    if (found.outcome == Leftover::Outcome::stays) {
        m_log.warn(QStringLiteral("A recovered recording could not replace its leftover: ") + QFileInfo(path).fileName());
        co_return std::nullopt;
    }
    if (found.outcome == Leftover::Outcome::unreadable) {
        const std::optional<QString> aside = setAside(path);
        m_log.error(aside ? QStringLiteral("An unreadable recording was moved aside: ") + QFileInfo(*aside).fileName()
                          : QStringLiteral("An unreadable recording could not be moved aside: ")
                                + QFileInfo(path).fileName(),
                    kestrin::ReportPolicy::always);
        co_return std::nullopt;
    }
    // The clean copy was renamed onto the leftover's own path, so the leftover's extension still
    // holds. With the date found during inspection, the capture is listed by when its file was
    // made, not by when it was recovered.
    CaptureRecord record = recordingRecord(found.date, found.duration, found.size, CaptureNaming::extension(leftover));
    record.sourceName = QCoreApplication::translate("Tarnwick_CaptureLibrary", "Recovered recording");
    QFuture<CaptureResult<QUrl>> storing = QtConcurrent::run([&store = m_store, leftover, record] {
        return Background::attempt([&] { return store.saveRecordingToHistory(leftover, record); });
    });
    const CaptureResult<QUrl> stored = co_await storing;
    // Left where it is: the next launch tries again.
    if (!stored)
        co_return std::nullopt;
    CaptureItem item{record, stored.value(), std::nullopt, std::nullopt};
    // A failed save still returns the item, now without a saved file, because the capture is
    // already in the history.
    if (m_settings.screenshot().saveToFile) {
        const CaptureResult<CaptureItem> saved = co_await saveRecording(item);
        if (saved)
            item = saved.value();
    }
    co_return item;
}

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::saveRecording(CaptureItem item)
{
    const QUrl movie = item.historyURL;
    const QString ext = CaptureNaming::extension(movie);
    // Captures by value, since the writer runs later on another thread, once saveToFolder() has
    // settled the base name and the folder.
    const Writer write = [movie, ext](const CaptureStoring& store, const QString& base, const QUrl& folder) {
        return store.exportFile(movie, base, QString(), ext, folder);
    };
    co_return co_await saveToFolder(item, write);
}

QCoro::Task<MaybeError> CaptureLibrary::exportGIF(CaptureItem item, QUrl file)
{
    // Read before the work is handed over, so the pool thread gets a copy and does not touch the
    // settings.
    const RecordingSettings::GIFQuality quality = m_settings.recording().gifQuality;
    QFuture<MaybeError> exporting
        = QtConcurrent::run([movie = item.historyURL.toLocalFile(), gif = file.toLocalFile(), quality]() -> MaybeError {
              if (auto failed = VideoFiles::exportGIF(movie, gif, quality))
                  return gifError(*failed);
              return std::nullopt;
          });
    co_return co_await exporting;
}

// The root is made private before the folder is created inside it, and a new id in the name keeps
// each folder separate. The caller has to remove the folder when done, as saveGIF() does on
// success and on failure.
CaptureResult<QString> CaptureLibrary::makeWorkingFolder(const QString& prefix) const
{
    const QString folder = m_temporaryRoot + u'/' + prefix + CaptureNaming::idText(QUuid::createUuid());
    if (!AppFolders::makePrivateFolder(m_temporaryRoot))
        return CaptureError::writeFailed(QStringLiteral("The folder for shared copies is not private to this user"));
    if (const auto error = m_files.makePath(folder))
        return CaptureError::writeFailed(QStringLiteral("Making a working folder: ")
                                         + QString::fromStdString(error.message()));
    return folder;
}

// Each call works in a folder of its own, so two saves of one recording never meet.
QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::saveGIF(CaptureItem item)
{
    const CaptureResult<QString> folder = makeWorkingFolder(QStringLiteral("GIF "));
    if (!folder)
        co_return folder.error();
    const QString gif = folder.value() + QStringLiteral("/recording.gif");
    const MaybeError exported = co_await exportGIF(item, QUrl::fromLocalFile(gif));
    if (exported) {
        removeTemporaryFiles(folder.value());
        co_return *exported;
    }
    // This goes straight to the store and not through saveToFolder(), so the capture's record is
    // not updated and continues to describe the movie.
    const QString base = baseName(item);
    const QString saveFolder = this->saveFolder();
    QFuture<CaptureResult<QUrl>> saving = QtConcurrent::run([&store = m_store, gif, base, saveFolder] {
        return Background::attempt([&] {
            return store.exportFile(QUrl::fromLocalFile(gif), base, QString(), QStringLiteral("gif"),
                                    QUrl::fromLocalFile(saveFolder));
        });
    });
    const CaptureResult<QUrl> saved = co_await saving;
    // Must wait until the export has finished, because the pool thread reads the GIF from this
    // folder. It runs whether or not the export worked.
    removeTemporaryFiles(folder.value());
    // The clipboard gets the saved file, as the working one has just been removed.
    if (saved && m_settings.screenshot().copyToClipboard)
        m_pasteboard.copyFile(saved->toLocalFile());
    co_return saved;
}

} // namespace tarnwick
