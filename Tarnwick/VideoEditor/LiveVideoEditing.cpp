#include "Tarnwick/VideoEditor/LiveVideoEditing.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

namespace tarnwick {

QCoro::Task<CaptureResult<CaptureItem>> LiveVideoEditing::applyEdit(CaptureItem item, VideoEdit edit,
                                                                    VideoEncoding encoding,
                                                                    VideoDestination destination)
{
    co_return co_await m_library.applyEdit(std::move(item), edit, std::move(encoding), std::move(destination));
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
