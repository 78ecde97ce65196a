/*
 * Gives the cards their view of the capture library: nearly every call goes straight to m_library,
 * and its result or error is handed back unchanged. Loading an image is the exception, as it goes
 * to the decoder. The asynchronous calls are coroutines that take their arguments by value, since
 * a reference could dangle once the caller has moved on while the work is suspended.
 */
#include "Tarnwick/QuickAccess/CardLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"

#include <QCoro/QCoroFuture>

namespace tarnwick {

QCoro::Task<CaptureResult<QUrl>> LiveCardLibrary::shareableFile(CaptureItem item)
{
    // The task is a local of the coroutine, so it lives until the awaited result is there. The
    // methods below follow the same pattern.
    auto task = m_library.shareableFile(std::move(item));
    co_return co_await task;
}

QCoro::Task<CaptureResult<CaptureItem>> LiveCardLibrary::save(CaptureItem item)
{
    auto task = m_library.save(std::move(item));
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveCardLibrary::copy(CaptureItem item)
{
    auto task = m_library.copy(std::move(item));
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveCardLibrary::trash(CaptureItem item)
{
    auto task = m_library.trash(std::move(item));
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveCardLibrary::exportTo(CaptureItem item, QUrl file)
{
    auto task = m_library.exportTo(std::move(item), std::move(file));
    co_return co_await task;
}

QString LiveCardLibrary::suggestedFileName(const CaptureItem& item) const
{
    return m_library.suggestedFileName(item);
}

QString LiveCardLibrary::saveFolder() const
{
    return m_library.saveFolder();
}

QCoro::Task<std::optional<QImage>> LiveCardLibrary::loadImage(CaptureItem item)
{
    // Reads the file behind historyURL in the background, and awaiting the future leaves the
    // calling thread free meanwhile. An empty optional from the decoder is passed on as it is.
    QFuture<std::optional<QImage>> loading = ImageDecoder::loadInBackground(item.historyURL.toLocalFile());
    co_return co_await loading;
}

QCoro::Task<CaptureResult<std::optional<QByteArray>>> LiveCardLibrary::loadProject(CaptureItem item)
{
    auto task = m_library.loadProject(std::move(item));
    co_return co_await task;
}

QCoro::Task<CaptureResult<CaptureItem>> LiveCardLibrary::replaceImage(CaptureItem item, QImage image, double scale,
                                                                      std::optional<QByteArray> edits)
{
    // Image and edits are moved on, so neither may be used here after this call.
    auto task = m_library.replaceImage(std::move(item), std::move(image), scale, std::move(edits));
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveCardLibrary::exportGIF(CaptureItem item, QUrl file)
{
    auto task = m_library.exportGIF(std::move(item), std::move(file));
    co_return co_await task;
}

} // namespace tarnwick
