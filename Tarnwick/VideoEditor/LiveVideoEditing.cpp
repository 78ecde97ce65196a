/*
 * Passes the editor's save requests on to the capture library, keeping no state of its own beyond
 * the reference to it.
 */
#include "Tarnwick/VideoEditor/LiveVideoEditing.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

namespace tarnwick {

// The parameters are taken by value so that they live in the coroutine's frame: a reference could
// dangle once the caller goes on while the edit is still running.
QCoro::Task<CaptureResult<CaptureItem>> LiveVideoEditing::applyEdit(CaptureItem item, VideoEdit edit,
                                                                    VideoEncoding encoding,
                                                                    VideoDestination destination)
{
    // Awaited by name: g++ 12 destroys a temporary in a co_await expression twice.
    QCoro::Task<CaptureResult<CaptureItem>> applying = m_library.applyEdit(std::move(item), edit, std::move(encoding),
                                                                          std::move(destination));
    const CaptureResult<CaptureItem> result = co_await applying;
    co_return result;
}

QString LiveVideoEditing::suggestedFileName(const CaptureItem& item) const
{
    return m_library.suggestedFileName(item);
}

QString LiveVideoEditing::saveFolder() const
{
    return m_library.saveFolder();
}

} // namespace tarnwick
