/*
 * Forwards the recording controller's storage calls to the capture library. File names come back
 * directly, while delivering a movie and saving a GIF are awaited and their results, failures
 * included, returned unchanged.
 */
#include "Tarnwick/Recording/LiveRecordingStore.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

namespace tarnwick {

QUrl LiveRecordingStore::newRecordingFile() const
{
    return m_library.newRecordingFile();
}

// The arguments are values, moved on into the library call, so this coroutine holds no reference
// to the caller's objects while it is suspended.
QCoro::Task<CaptureResult<Delivery>> LiveRecordingStore::deliverRecording(RecordedVideo video,
                                                                          RecordingSettings::FileFormat format,
                                                                          std::optional<QString> appName,
                                                                          std::optional<QString> windowTitle,
                                                                          QDateTime date)
{
    // No source name; copying and saving as the library's settings say.
    auto delivering = m_library.deliverRecording(std::move(video), format, std::move(appName), std::move(windowTitle),
                                                 std::nullopt, std::move(date));
    co_return co_await delivering;
}

QCoro::Task<CaptureResult<QUrl>> LiveRecordingStore::saveGIF(CaptureItem item)
{
    auto saving = m_library.saveGIF(std::move(item));
    co_return co_await saving;
}

} // namespace tarnwick
