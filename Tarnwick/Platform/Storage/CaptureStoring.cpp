/*
 * Seeds the URL's hash with the record's, covering both fields that equality compares.
 */
#include "Tarnwick/Platform/Storage/CaptureStoring.h"

namespace tarnwick {

size_t qHash(const HistoryEntry& entry, size_t seed)
{
    return qHash(entry.historyURL, qHash(entry.record, seed));
}

} // namespace tarnwick
