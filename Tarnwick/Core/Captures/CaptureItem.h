#pragma once

#include "Tarnwick/Core/Captures/CaptureRecord.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QUrl>

#include <optional>

namespace tarnwick {

// A capture in the history as the running program handles it. `displayID` and `sourceRect`
// are known only right after the capture and are never stored.
struct CaptureItem {
    CaptureRecord record;
    // The main file (image or movie) inside the capture's history folder.
    QUrl historyURL;
    std::optional<quint32> displayID;
    std::optional<GlobalRect> sourceRect;

    QUuid id() const { return record.id; }
    bool isRecording() const { return record.isRecording(); }

    // The user's saved copy, as a file URL made from `savedFile`.
    std::optional<QUrl> savedURL() const;
    void setSavedURL(const std::optional<QUrl>& url);
    // Only whether a save was recorded; the disk is not consulted.
    bool isSaved() const { return record.savedFile.has_value(); }

    friend bool operator==(const CaptureItem&, const CaptureItem&) = default;
};

size_t qHash(const CaptureItem& item, size_t seed = 0);

} // namespace tarnwick
