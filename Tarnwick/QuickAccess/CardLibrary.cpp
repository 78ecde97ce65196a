#include "Tarnwick/QuickAccess/CardLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

namespace tarnwick {

QCoro::Task<CaptureResult<QUrl>> LiveCardLibrary::shareableFile(CaptureItem item)
{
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

} // namespace tarnwick
