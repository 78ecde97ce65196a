#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Platform/Storage/CaptureStoring.h"
#include "Tarnwick/Platform/Storage/FileLayer.h"

#include <functional>
#include <memory>
#include <system_error>

namespace tarnwick {

struct AppFolders;

// The history as plain folders: root/<yyyy-MM of the record's date in UTC>/<ID in upper
// case>/ holding the picture "capture.png" (or a recording's movie under the record's file
// name), "meta.json" and the edit data "document.json". No cache, no index: the folders are
// the history. Holds nothing mutable and takes no locks; any member may run on any thread.
//
// A save that fails leaves the capture folder as it was: new files are written beside the
// old ones and swapped in last. A new capture is written into a hidden folder that takes the
// capture's name when it is complete, so the history never shows half a capture.
//
// Names and paths read from "meta.json" are untrusted: a record whose file name is not one
// plain name is not listed, and removal and trash act only on capture folders below the
// root, never through a symbolic link. The files of a capture are read only when they are
// regular files (no link is followed) of a sane size.
class LiveCaptureStore : public CaptureStoring {
public:
    explicit LiveCaptureStore(QString root, std::shared_ptr<const FileLayer> files = std::make_shared<FileLayer>());
    // The application's own history: everything written in its data folder is this user's
    // alone, the folder itself included (see FileLayer); copies saved elsewhere are not.
    explicit LiveCaptureStore(const AppFolders& folders);

    // The usual root: "History" in the application's data folder, computed on every call.
    static QString historyRoot();

    const QString& root() const { return m_root; }
    // root/<yyyy-MM in UTC>/<record ID in upper case>.
    QString historyFolder(const CaptureRecord& record) const;
    // "Recordings in progress" beside the root.
    QString recordingsFolder() const;

    // EACCES, EPERM, EROFS: writeNotPermitted; ENOSPC, EDQUOT: diskFull; anything else:
    // writeFailed with the system's description.
    static CaptureError captureError(const std::error_code& error);
    // "meta.json": the record as indented JSON with its keys in order.
    static QByteArray encodedRecord(const CaptureRecord& record);
    // Nothing when the bytes are no record, or when its file name is not one plain name.
    static std::optional<CaptureRecord> decodedRecord(const QByteArray& bytes);
    // Not empty, not "." or "..", no "/" and no NUL: a name that stays inside its folder.
    static bool isPlainFileName(const QString& name);

    QUrl saveToHistory(const QByteArray& pngData, const CaptureRecord& record) const override;
    void replacePicture(const QByteArray& pngData, const CaptureRecord& record, const QUrl& historyURL) const override;
    QUrl saveRecordingToHistory(const QUrl& movie, const CaptureRecord& record) const override;
    QUrl exportFile(const QUrl& file, const QString& baseName, const QString& suffix, const QString& ext,
                    const QUrl& folder) const override;
    QUrl newRecordingFile() const override;
    QList<QUrl> unfinishedRecordings() const override;
    void updateRecord(const CaptureRecord& record, const QUrl& historyURL) const override;
    QUrl exportData(const QByteArray& data, const QString& baseName, const QString& suffix, const QString& ext,
                    const QUrl& folder) const override;
    void write(const QByteArray& data, const QUrl& file) const override;
    void place(const QUrl& source, const QUrl& destination, bool copying) const override;
    std::optional<QByteArray> loadProject(const QUrl& historyURL) const override;
    QByteArray loadPicture(const QUrl& historyURL) const override;
    void saveProject(const QByteArray& data, const QUrl& historyURL) const override;
    void setAsideProject(const QUrl& historyURL) const override;
    void trash(const QUrl& historyURL, const QList<QUrl>& files) const override;
    QList<HistoryEntry> listHistory() const override;
    // The newest month folder that holds a readable capture.
    QList<HistoryEntry> listLatestHistory() const override;
    int removeHistory(const QDateTime& before) const override;

    // The largest "meta.json" the listing reads; a record is a few hundred bytes.
    static constexpr qint64 maxRecordBytes = 1 << 20;
    // The largest "document.json" loadProject reads; pictures pasted into a capture are kept
    // in it as PNG, so it can grow well beyond its text.
    static constexpr qint64 maxProjectBytes = 256 << 20;
    // The largest picture loadPicture reads: more than a PNG of any picture the decoder
    // takes can need (four bytes a pixel, and a byte a row, before compression).
    static constexpr qint64 maxPictureBytes = 5 * ImageDecoder::maxPixelCount;
    // Clashes with other writers an export or a set-aside survives before it gives up.
    static constexpr int maxMoveAttempts = 5;
    // How a hidden folder of a capture being saved ends ("." + a UUID + this).
    static constexpr QLatin1StringView stagingEnding{".partial"};
    // The age after which removeHistory takes such a folder for one a dead process left.
    static constexpr qint64 abandonedSaveSeconds = 3600;

private:
    struct FoundCapture {
        CaptureRecord record;
        QString folder;
    };

    // encodedRecord, refused when it would not decode again.
    static QByteArray writableRecord(const CaptureRecord& record);
    QList<FoundCapture> findCaptures() const;
    void findCaptures(const QString& month, QList<FoundCapture>& found) const;
    static QList<HistoryEntry> entriesOf(QList<FoundCapture> found);
    QString newCaptureFolder(const CaptureRecord& record) const;
    QUrl saveNewCapture(const QString& folder, const QByteArray& pngData, const QByteArray& meta) const;
    void removeAbandonedSaves(const QString& monthFolder) const;
    QString leftBehind(const QString& folder, const std::error_code& error) const;
    // How many captures left by one clean-up its log line names.
    static constexpr qsizetype maxNamedLeftovers = 5;
    void checkCaptureFolder(const QString& folder) const;
    bool moveNoReplace(const QString& from, const QString& to) const;
    bool undoSetAside(const QString& setAside, const QString& original) const;
    QUrl placeUnderUniqueName(const QString& baseName, const QString& suffix, const QString& ext, const QUrl& folder,
                              const std::function<std::error_code(const QString& partial)>& write) const;

    QString m_root;
    std::shared_ptr<const FileLayer> m_files;
};

} // namespace tarnwick
