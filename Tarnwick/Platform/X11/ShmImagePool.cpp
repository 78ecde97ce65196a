#include "Tarnwick/Platform/X11/ShmImagePool.h"

#include "Tarnwick/Platform/X11/ShmSegment.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tarnwick {

// Where segments come back to from the pictures, whichever thread lets them go.
struct ShmImagePool::Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<ShmSegment>> idle;
    qsizetype kept = 1;
    bool closed = false;
    // Between rest() and the next take(): a segment that comes back gives its memory back too.
    bool resting = false;

    // Under the lock. The connection outlives an open pool, so a segment may be detached
    // from any thread.
    void put(std::unique_ptr<ShmSegment> segment)
    {
        if (closed) {
            segment->forgetServer();
            return;
        }
        if (resting)
            segment->release();
        idle.push_back(std::move(segment));
        trim();
    }
    void trim()
    {
        // The largest stay: a smaller display fits in them.
        std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a->size() > b->size(); });
        if (qsizetype(idle.size()) > kept)
            idle.resize(size_t(kept));
    }
};

struct ShmImagePool::Lent {
    std::shared_ptr<Shelf> shelf;
    std::unique_ptr<ShmSegment> segment;
};

ShmImagePool::ShmImagePool(const XcbConnection& x)
    : m_x(x), m_shelf(std::make_shared<Shelf>())
{
}

ShmImagePool::~ShmImagePool()
{
    const std::lock_guard lock(m_shelf->mutex);
    m_shelf->closed = true;
    m_shelf->idle.clear();
}

std::unique_ptr<ShmSegment> ShmImagePool::take(size_t size)
{
    {
        const std::lock_guard lock(m_shelf->mutex);
        m_shelf->resting = false;
        auto& idle = m_shelf->idle;
        auto best = idle.end();
        for (auto it = idle.begin(); it != idle.end(); ++it) {
            // A small picture does not hold a screen's segment for as long as it lives.
            const size_t offered = (*it)->size();
            if (offered >= size && offered / 2 <= size && (best == idle.end() || offered < (*best)->size()))
                best = it;
        }
        if (best != idle.end()) {
            std::unique_ptr<ShmSegment> segment = std::move(*best);
            idle.erase(best);
            return segment;
        }
    }
    std::unique_ptr<ShmSegment> segment = ShmSegment::create(m_x, size);
    if (segment)
        ++m_made;
    return segment;
}

QImage ShmImagePool::wrap(std::unique_ptr<ShmSegment> segment, int width, int height, int bytesPerLine,
                          QImage::Format format)
{
    uchar* data = segment->data();
    // Owned by the picture from here: its cleanup hands the segment back.
    auto* lent = new Lent{m_shelf, std::move(segment)};
    const QImageCleanupFunction giveBack = [](void* info) {
        const std::unique_ptr<Lent> back(static_cast<Lent*>(info));
        const std::lock_guard lock(back->shelf->mutex);
        back->shelf->put(std::move(back->segment));
    };
    QImage image(data, width, height, bytesPerLine, format, giveBack, lent);
    if (image.isNull())
        giveBack(lent);
    return image;
}

void ShmImagePool::giveBack(std::unique_ptr<ShmSegment> segment)
{
    if (!segment)
        return;
    const std::lock_guard lock(m_shelf->mutex);
    m_shelf->put(std::move(segment));
}

void ShmImagePool::populateInBackground(std::unique_ptr<ShmSegment> segment)
{
    if (!segment)
        return;
    // Shared so that the task stays copyable.
    auto held = std::make_shared<std::unique_ptr<ShmSegment>>(std::move(segment));
    QThreadPool::globalInstance()->start([shelf = m_shelf, held] {
        (*held)->populate();
        const std::lock_guard lock(shelf->mutex);
        shelf->put(std::move(*held));
    });
}

void ShmImagePool::keep(qsizetype count)
{
    const std::lock_guard lock(m_shelf->mutex);
    m_shelf->kept = std::max<qsizetype>(count, 0);
    m_shelf->trim();
}

void ShmImagePool::rest()
{
    const std::lock_guard lock(m_shelf->mutex);
    m_shelf->resting = true;
    for (const auto& segment : m_shelf->idle)
        segment->release();
}

qsizetype ShmImagePool::idleCount() const
{
    const std::lock_guard lock(m_shelf->mutex);
    return qsizetype(m_shelf->idle.size());
}

size_t ShmImagePool::idleBytes() const
{
    const std::lock_guard lock(m_shelf->mutex);
    size_t bytes = 0;
    for (const auto& segment : m_shelf->idle)
        bytes += segment->size();
    return bytes;
}

size_t ShmImagePool::releasedBytes() const
{
    const std::lock_guard lock(m_shelf->mutex);
    size_t bytes = 0;
    for (const auto& segment : m_shelf->idle) {
        if (segment->isReleased())
            bytes += segment->size();
    }
    return bytes;
}

} // namespace tarnwick
