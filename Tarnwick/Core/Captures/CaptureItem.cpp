/*
 * Converts between the saved path kept in the record and the file URL used by the running program,
 * and hashes an item over the same four fields that its equality compares.
 */
#include "Tarnwick/Core/Captures/CaptureItem.h"

#include "Tarnwick/Core/OptionalHash.h"

namespace tarnwick {

std::optional<QUrl> CaptureItem::savedURL() const
{
    if (!record.savedFile)
        return std::nullopt;
    return QUrl::fromLocalFile(*record.savedFile);
}

void CaptureItem::setSavedURL(const std::optional<QUrl>& url)
{
    if (!url) {
        record.savedFile.reset();
        return;
    }
    // A URL without a scheme, such as "/tmp/a.png", is not a local file to Qt and toLocalFile()
    // would give an empty text, so its path is taken.
    record.savedFile = url->isLocalFile() ? url->toLocalFile() : url->path();
}

size_t qHash(const CaptureItem& item, size_t seed)
{
    seed = qHash(item.record, seed);
    seed = qHash(item.historyURL, seed);
    seed = hashOptional(item.displayID, seed);
    return hashOptional(item.sourceRect, seed);
}

} // namespace tarnwick
