/*
 * Answers the history window's requests by handing them to the CaptureLibrary given at
 * construction, and repeats that library's change signal as its own. The coroutines start the
 * library's task, wait for it and return its result unchanged, errors included. The library is
 * held by reference, so it must outlive this object.
 */
#include "Tarnwick/History/HistoryLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

namespace tarnwick {

LiveHistoryLibrary::LiveHistoryLibrary(CaptureLibrary& library, QObject* parent)
    : HistoryLibrary(parent), m_library(library)
{
    // Signal to signal: whoever listens to the interface hears the library's changes without
    // knowing which library is behind it.
    connect(&m_library, &CaptureLibrary::historyDidChange, this, &HistoryLibrary::historyDidChange);
}

QCoro::Task<QList<CaptureItem>> LiveHistoryLibrary::history()
{
    // The member is used only to start the task; after the wait nothing of this object is touched,
    // and the task itself lives in the coroutine's frame until it ends.
    auto task = m_library.history();
    co_return co_await task;
}

QCoro::Task<QList<CaptureItem>> LiveHistoryLibrary::latestHistory()
{
    auto task = m_library.latestHistory();
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveHistoryLibrary::removeFromHistory(CaptureItem item)
{
    auto task = m_library.removeFromHistory(std::move(item));
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveHistoryLibrary::copy(CaptureItem item)
{
    auto task = m_library.copy(std::move(item));
    co_return co_await task;
}

QCoro::Task<CaptureResult<CaptureItem>> LiveHistoryLibrary::save(CaptureItem item)
{
    auto task = m_library.save(std::move(item));
    co_return co_await task;
}

QCoro::Task<CaptureResult<CaptureItem>> LiveHistoryLibrary::save(CaptureItem item, QUrl file)
{
    auto task = m_library.save(std::move(item), std::move(file));
    co_return co_await task;
}

QCoro::Task<CaptureResult<QUrl>> LiveHistoryLibrary::shareableFile(CaptureItem item)
{
    auto task = m_library.shareableFile(std::move(item));
    co_return co_await task;
}

QCoro::Task<MaybeError> LiveHistoryLibrary::exportGIF(CaptureItem item, QUrl file)
{
    auto task = m_library.exportGIF(std::move(item), std::move(file));
    co_return co_await task;
}

QString LiveHistoryLibrary::suggestedFileName(const CaptureItem& item) const
{
    return m_library.suggestedFileName(item);
}

QString LiveHistoryLibrary::saveFolder() const
{
    return m_library.saveFolder();
}

} // namespace tarnwick
