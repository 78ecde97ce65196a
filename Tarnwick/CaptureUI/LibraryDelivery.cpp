/*
 * Forwards each call of the delivery interface unchanged to the capture library, holding no state
 * besides the reference to it.
 */
#include "Tarnwick/CaptureUI/LibraryDelivery.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

namespace tarnwick {

QCoro::Task<CaptureResult<Delivery>> LibraryDelivery::deliver(CapturedImage capture, std::optional<bool> copying,
                                                              std::optional<bool> saving)
{
    // Not a coroutine itself: it hands back the library's own task, so awaiting the result awaits
    // the library directly.
    return m_library.deliver(std::move(capture), copying, saving);
}

QString LibraryDelivery::suggestedFileName(const CaptureItem& item) const
{
    return m_library.suggestedFileName(item);
}

QString LibraryDelivery::saveFolder() const
{
    return m_library.saveFolder();
}

QCoro::Task<CaptureResult<CaptureItem>> LibraryDelivery::save(CaptureItem item, QUrl file)
{
    return m_library.save(std::move(item), std::move(file));
}

} // namespace tarnwick
