#pragma once

#include "Tarnwick/Core/Captures/CaptureRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tarnwick {

// A capture found in the history: its record and its history URL (the picture or movie
// inside its capture folder; "meta.json" and "document.json" lie beside it).
struct HistoryEntry {
    CaptureRecord record;
    QUrl historyURL;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

size_t qHash(const HistoryEntry& entry, size_t seed = 0);

// Every file operation on captures. All URLs are file URLs.
//
// Members that can fail throw a CaptureError (and only that), except loadProject and
// loadPicture, which throw the system's own error as std::system_error and leave the
// decision to the caller.
// Members that never fail say so.
class CaptureStoring {
public:
    virtual ~CaptureStoring() = default;

    // Stores a new picture as "capture.png" in the record's capture folder, with its
    // "meta.json"; answers the history URL of the picture.
    virtual QUrl saveToHistory(const QByteArray& pngData, const CaptureRecord& record) const = 0;
    // Replaces the picture "capture.png" at the history URL and the "meta.json" beside it, in
    // that capture's own folder wherever it lies, never in one worked out from the record.
    virtual void replacePicture(const QByteArray& pngData, const CaptureRecord& record, const QUrl& historyURL) const = 0;
    // Moves a finished movie into the record's capture folder under the record's file name.
    virtual QUrl saveRecordingToHistory(const QUrl& movie, const CaptureRecord& record) const = 0;
    // Copies a file into the folder under a name no other file has; the source stays.
    virtual QUrl exportFile(const QUrl& file, const QString& baseName, const QString& suffix, const QString& ext,
                            const QUrl& folder) const = 0;
    // Where the next recording is written. Never fails.
    virtual QUrl newRecordingFile() const = 0;
    // Movies left behind by recordings that never finished. Never fails.
    virtual QList<QUrl> unfinishedRecordings() const = 0;
    // Replaces "meta.json" beside the capture.
    virtual void updateRecord(const CaptureRecord& record, const QUrl& historyURL) const = 0;
    // Writes bytes into the folder under a name no other file has.
    virtual QUrl exportData(const QByteArray& data, const QString& baseName, const QString& suffix, const QString& ext,
                            const QUrl& folder) const = 0;
    // Writes bytes atomically to exactly that file, replacing it; creates no folders.
    virtual void write(const QByteArray& data, const QUrl& file) const = 0;
    // Puts the source at the destination, replacing any file there; copies or moves.
    virtual void place(const QUrl& source, const QUrl& destination, bool copying) const = 0;
    // "document.json" beside the capture, or nothing when there is none.
    virtual std::optional<QByteArray> loadProject(const QUrl& historyURL) const = 0;
    // The bytes of the capture's picture, for ImageDecoder::decode or decodeThumbnail: the
    // history's files are read only this way, never through a symbolic link.
    virtual QByteArray loadPicture(const QUrl& historyURL) const = 0;
    virtual void saveProject(const QByteArray& data, const QUrl& historyURL) const = 0;
    // Moves "document.json" aside so that the capture opens without its edit data.
    virtual void setAsideProject(const QUrl& historyURL) const = 0;
    // Moves the capture folder, then each of the extra files, to the user's Trash.
    virtual void trash(const QUrl& historyURL, const QList<QUrl>& files) const = 0;
    // Every readable capture, unsorted. Never fails.
    virtual QList<HistoryEntry> listHistory() const = 0;
    // At least the newest captures (a store that cannot tell them apart cheaply answers all),
    // unsorted, so that a window can show its first tiles before the whole listing. Never fails.
    virtual QList<HistoryEntry> listLatestHistory() const { return listHistory(); }
    // Removes every capture dated strictly before the date; answers how many went. Never fails.
    virtual int removeHistory(const QDateTime& before) const = 0;
};

} // namespace tarnwick
