#pragma once

#include "Tarnwick/CaptureLibrary/Background.h"
#include "Tarnwick/CaptureLibrary/Delivery.h"
#include "Tarnwick/CaptureLibrary/DeliveryPipeline.h"
#include "Tarnwick/CaptureLibrary/DeliveryThreads.h"
#include "Tarnwick/CaptureLibrary/ProjectWrites.h"
#include "Tarnwick/CaptureLibrary/RecentPicture.h"
#include "Tarnwick/CaptureLibrary/VideoDestination.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Core/Images/ImageFormat.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Platform/Media/RecordedVideo.h"
#include "Tarnwick/Platform/Media/VideoEdit.h"
#include "Tarnwick/Platform/Media/VideoEncoding.h"
#include "Tarnwick/Platform/Result.h"
#include "Tarnwick/Platform/Storage/CaptureStoring.h"
#include "Tarnwick/Platform/Storage/FileLayer.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tarnwick {

class Pasteboarding;
class SettingsStore;
class SoundPlaying;

// The one owner of captures on disk and on the clipboard. Every feature that has a capture
// in hand asks this object to store, copy, save, export, share or remove it.
//
// Main thread only. The asynchronous members are coroutines started on the main thread;
// their image, file and store work runs on the shared thread pool while they wait, and they
// resume on the main thread for the bookkeeping. Failures come back as values, never thrown;
// showing them to the user is the caller's business.
//
// The services are shared references and must outlive the library, and with it every
// operation still under way. Callers awaiting a member pass named values, never a lambda or
// other temporary made on the spot (see Background.h).
class CaptureLibrary final : public QObject {
    Q_OBJECT

public:
    // Writes a file of a capture into a folder and answers its URL; runs on the thread pool,
    // so it must not touch main-thread state. Throws the store's CaptureError.
    using Writer = std::function<QUrl(const CaptureStoring& store, const QString& baseName, const QUrl& folder)>;

    // Touches no disk.
    CaptureLibrary(Pasteboarding& pasteboard, const CaptureStoring& store, SoundPlaying& sound,
                   SettingsStore& settings, QString temporaryRoot, QObject* parent = nullptr);

    // The latest capture delivered, kept up to date with its record; cleared when it leaves
    // the history.
    const std::optional<CaptureItem>& lastItem() const { return m_lastItem; }
    // At launch: the newest capture in the history becomes the last item, unless a capture
    // arrived meanwhile. Reads only the newest month's records.
    QCoro::Task<> restoreLastItem();
    const QString& temporaryRoot() const { return m_temporaryRoot; }

    // Delivery of a fresh still capture: render, copy, store in the history, play the
    // shutter sound, save the user's file. `copying` and `saving` default to the settings.
    // Fails only when the capture could not be encoded; a failed history copy or user save
    // is reported in the Delivery, and neither stops the other.
    QCoro::Task<CaptureResult<Delivery>> deliver(CapturedImage capture, std::optional<bool> copying = std::nullopt,
                                                 std::optional<bool> saving = std::nullopt);

    // File names and the user save.
    QString baseName(const CaptureItem& item) const;
    QString suffix(const CaptureItem& item) const;
    QString suggestedFileName(const CaptureItem& item) const;
    QString saveFolder() const;
    // Saves bytes already in the user's format into the save folder under a new name.
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QByteArray encoded);
    QCoro::Task<CaptureResult<CaptureItem>> saveToFolder(CaptureItem item, Writer write);
    // The history picture in the given format, else the settings' one.
    QCoro::Task<CaptureResult<QByteArray>> encodeUserFile(CaptureItem item, std::optional<ImageFormat> format);
    // Stores the item's record; a failure is logged, never answered.
    QCoro::Task<> recordChanged(CaptureItem item);

    // The history.
    // Newest first; for equal dates the greater id first.
    QCoro::Task<QList<CaptureItem>> history();
    // The newest captures (the newest month's at least), newest first, read ahead of the rest.
    QCoro::Task<QList<CaptureItem>> latestHistory();
    // Removes the captures older than the retention period before `now`; answers how many.
    QCoro::Task<int> cleanUpHistory(QDateTime now);
    // Moves the capture's folder to the Trash; a saved copy stays.
    QCoro::Task<MaybeError> removeFromHistory(CaptureItem item);

    // Temporary and shareable copies.
    // "Shared Captures" in the application's cache folder.
    static QString defaultTemporaryRoot();
    // Deletes the folder with everything in it; errors are ignored.
    static void removeTemporaryFiles(const QString& folder);
    // The capture as an ordinary file named like a saved one: its saved copy, else a
    // temporary copy made once and reused.
    QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item);
    QCoro::Task<CaptureResult<QUrl>> temporaryRecordingCopy(CaptureItem item, QString folder);
    // The editor's edited picture of the capture, written anew in the user's format.
    QCoro::Task<CaptureResult<QUrl>> temporaryFile(QImage image, CaptureItem item);
    CaptureResult<QUrl> temporaryFileNow(const QImage& image, const CaptureItem& item);
    void removeTemporaryCopies(const CaptureItem& item);

    // Item commands.
    QCoro::Task<MaybeError> copy(CaptureItem item);
    // Into the save folder, unless the saved copy is still there.
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item);
    // Writes exactly to the file given (normally chosen in a save panel), replacing a file
    // there; the record is not changed. Named for export(), which C++ reserves.
    QCoro::Task<MaybeError> exportTo(CaptureItem item, QUrl file);
    // exportTo(), and the file becomes the capture's saved copy.
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file);
    // Moves the capture's folder and its saved copy to the Trash.
    QCoro::Task<MaybeError> trash(CaptureItem item);

    // Edit data, projects and edited pictures. Edit data are stored and returned as the
    // bytes they are, never decoded here; pictures handed in are finished (marks drawn).
    // The capture's picture; nothing when it cannot be read. The latest delivery's is served
    // from memory for a while (see RecentPicture).
    QCoro::Task<std::optional<QImage>> loadImage(CaptureItem item);
    // The stored edit data; nothing when the capture has none.
    QCoro::Task<CaptureResult<std::optional<QByteArray>>> loadProject(CaptureItem item);
    // In the background; a save overtaken by a newer one for the same capture writes nothing
    // and succeeds.
    QCoro::Task<MaybeError> saveProject(QByteArray data, CaptureItem item);
    // At once, on the calling thread; saves of the same capture still under way write nothing.
    MaybeError saveProjectNow(const QByteArray& data, const CaptureItem& item);
    // Moves the edit data aside ("document-unreadable-…"), so the capture opens clean. A
    // failure is logged, never answered.
    QCoro::Task<> setAsideUnreadableProject(CaptureItem item);
    // The picture as PNG on the clipboard.
    QCoro::Task<MaybeError> copy(QImage image, double scale);
    // Over the user's saved copy in its own format when it is still there, else as a new
    // saved file; answers the item with its record as it now is.
    QCoro::Task<CaptureResult<CaptureItem>> saveEdited(CaptureItem item, QImage image);
    // In the format the file's extension names (PNG for any other), replacing a file there.
    QCoro::Task<MaybeError> exportTo(QImage image, double scale, QUrl file);
    // The capture's picture replaced in its history folder (its temporary copies dropped),
    // then its saved copy rewritten when that is still there. `edits`, made for the new
    // picture, replace the capture's edit data; without them the old ones are set aside.
    QCoro::Task<CaptureResult<CaptureItem>> replaceImage(CaptureItem item, QImage image, double scale,
                                                         std::optional<QByteArray> edits = std::nullopt);
    QCoro::Task<CaptureResult<QByteArray>> pngData(QImage image, double scale);
    QCoro::Task<MaybeError> writeFile(QByteArray data, QUrl file);
    // The whole file, up to maxReadBytes.
    QCoro::Task<CaptureResult<QByteArray>> readFile(QUrl file);
    // A picture from elsewhere (an opened image or project file) as a new capture.
    QCoro::Task<CaptureResult<CaptureItem>> importImage(QImage image, double scale, std::optional<QString> name);

    // The largest file readFile reads: beyond any project file (a picture at the decoder's
    // pixel cap as Base64 text, and its document).
    static constexpr qint64 maxReadBytes = qint64(3) << 30;

    // Recordings.
    // Where the recorder writes the next recording.
    QUrl newRecordingFile() const;
    // Stores a finished recording in the history (rewrapped as MP4 when `format` says so),
    // copies and saves it as the settings say unless `copying` and `saving` do. Fails only
    // when rewrapping or storing failed; a failed user save is reported in the Delivery.
    QCoro::Task<CaptureResult<Delivery>> deliverRecording(RecordedVideo video, RecordingSettings::FileFormat format,
                                                          std::optional<QString> appName,
                                                          std::optional<QString> windowTitle,
                                                          std::optional<QString> sourceName, QDateTime date,
                                                          std::optional<bool> copying = std::nullopt,
                                                          std::optional<bool> saving = std::nullopt);
    // Brings the movies that earlier runs left unfinished into the history, up to their last
    // complete fragment; answers how many. Too short ones are deleted; one with nothing
    // readable is moved aside into "Unreadable" beside them, never deleted: it may be the only
    // copy.
    QCoro::Task<int> recoverUnfinishedRecordings();
    // An animated GIF of the recording at the settings' quality, written to `file`.
    QCoro::Task<MaybeError> exportGIF(CaptureItem item, QUrl file);
    // An animated GIF of the recording saved into the save folder under a new name.
    QCoro::Task<CaptureResult<QUrl>> saveGIF(CaptureItem item);
    // A copy of the recording's movie into the save folder; the record names it.
    QCoro::Task<CaptureResult<CaptureItem>> saveRecording(CaptureItem item);

    // Video edits: the edited movie goes to a new file, or replaces the recording in the
    // history and then its saved copy. Answers the item as it is afterwards.
    QCoro::Task<CaptureResult<CaptureItem>> applyEdit(CaptureItem item, VideoEdit edit, VideoEncoding encoding,
                                                      VideoDestination destination);

signals:
    // After every change of the set of captures or of a stored record; more than once for
    // one user action (a delivery that saves sends it twice).
    void historyDidChange();

private:
    Writer encodedWriter(const CaptureItem& item, QByteArray encoded) const;
    // The user's file written under its settled name; its URL.
    QCoro::Task<CaptureResult<QUrl>> writeToFolder(CaptureItem item, Writer write);
    // The item with its saved file, its record updated.
    QCoro::Task<CaptureResult<CaptureItem>> savedAs(CaptureItem item, QUrl file);
    // A delivery's user file, once its encoding is there.
    QCoro::Task<CaptureResult<QUrl>> writeDelivered(const DeliveryPipeline& pipeline, DeliveryPipeline::Picture picture,
                                                    CaptureItem item);
    QString copyFolder(const CaptureItem& item) const;
    QString editedFolder(const CaptureItem& item) const;
    void forget(const CaptureItem& item);
    QCoro::Task<CaptureResult<QUrl>> exportTemporary(QByteArray bytes, CaptureItem item, QString folder);
    QCoro::Task<std::optional<CaptureItem>> recoverRecording(QUrl leftover);
    QCoro::Task<CaptureResult<CaptureItem>> replaceRecording(CaptureItem item, QString movie);
    QCoro::Task<> replaceEdits(CaptureItem item, std::optional<QByteArray> edits);
    // A new folder of its own under the temporary root, named by `prefix` and a fresh UUID.
    CaptureResult<QString> makeWorkingFolder(const QString& prefix) const;

    Pasteboarding& m_pasteboard;
    const CaptureStoring& m_store;
    SoundPlaying& m_sound;
    SettingsStore& m_settings;
    AppLog m_log{LogCategory::capture};
    QString m_temporaryRoot;
    std::optional<CaptureItem> m_lastItem;
    // Counts historyDidChange, so that a listing overtaken by a change is not trusted.
    quint64 m_historyChanges = 0;
    // Shareable copies already written, by capture id.
    QHash<QUuid, QString> m_dragFiles;
    // Existence checks and reads of files the store does not own.
    FileLayer m_files;
    ProjectWrites m_projectWrites;
    RecentPicture m_recentPicture;
    // Said once, after the first delivery.
    bool m_toldDeliveryPriority = false;
    // Last, so that it waits for the work still under way before anything it uses goes.
    DeliveryThreads m_deliveryThreads;
};

} // namespace tarnwick
