/*
 * Decodes small pictures of captures on a thread pool of its own and keeps a limited number of
 * them. load() starts a job unless the image is held, under way or known to be unreadable; the job
 * posts its outcome back through the application's event loop, where finished() stores it and
 * announces the change. The hashes are therefore touched only outside the workers, which share
 * just flags with them. keepOnly() names the ids on screen, which decides what is cancelled and
 * what trim() may drop.
 */
#include "Tarnwick/History/HistoryPreviews.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/PictureFile.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QRunnable>

#include <algorithm>
#include <vector>

namespace tarnwick {

// Called on the pool's threads, so the function captures nothing and works from its arguments
// alone.
HistoryPreviews::Decode HistoryPreviews::liveDecode()
{
    return [](const CaptureItem& item, int maxPixels) -> std::optional<QImage> {
        const QString path = item.historyURL.toLocalFile();
        if (item.isRecording())
            return VideoFiles::thumbnail(path, maxPixels);
        return ImageDecoder::decodeThumbnail(PictureFile::read(path, ImageDecoder::maxFileBytes), maxPixels);
    };
}

HistoryPreviews::HistoryPreviews(Decode decode, int maxPixels, qsizetype capacity, int threads, QObject* parent)
    : QObject(parent), m_decode(std::move(decode)), m_maxPixels(std::clamp(maxPixels, 1, largestSide)),
      m_capacity(std::max<qsizetype>(capacity, 1))
{
    m_pool.setMaxThreadCount(std::clamp(threads, 1, 4));
}

HistoryPreviews::~HistoryPreviews()
{
    *m_alive = false;
    // Jobs already started may still skip their decoding, those not started are removed from the
    // queue, and the wait then lasts only for what is running.
    for (const auto& cancelled : std::as_const(m_loading))
        *cancelled = true;
    m_pool.clear();
    m_pool.waitForDone();
}

// The pointer leads into the hash and holds only until the images next change. Looking does not
// count as use; load() and keepOnly() do that.
const QImage* HistoryPreviews::preview(const QUuid& id) const
{
    const auto found = m_images.constFind(id);
    return found == m_images.cend() ? nullptr : &*found;
}

void HistoryPreviews::load(const CaptureItem& item)
{
    const QUuid id = item.id();
    m_wanted.insert(id);
    if (m_images.contains(id)) {
        m_used[id] = ++m_clock;
        return;
    }
    if (const auto under = m_loading.constFind(id); under != m_loading.cend()) {
        // Wanted again before its turn came.
        **under = false;
        return;
    }
    // A file that failed once is not tried at each repaint; forget(), retain() or clear() lifts
    // this.
    if (m_unreadable.contains(id))
        return;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_loading.insert(id, cancelled);
    QPointer<HistoryPreviews> self(this);
    m_pool.start([self, alive = m_alive, cancelled, decode = m_decode, item, maxPixels = m_maxPixels] {
        // Scrolled away before its turn: nothing is decoded.
        std::optional<QImage> image;
        // Read once, because load() may reset the flag at any moment: the decoding and the report
        // below must agree on what happened.
        const bool skipped = *cancelled;
        if (!skipped)
            image = decode(item, maxPixels);
        if (!*alive)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self, id = item.id(), image = std::move(image), skipped]() mutable {
                if (!self)
                    return;
                if (skipped) {
                    // Back on screen meanwhile: the repaint asks again.
                    self->m_loading.remove(id);
                    if (self->m_wanted.contains(id))
                        emit self->previewChanged(id);
                    return;
                }
                self->finished(id, std::move(image));
            },
            Qt::QueuedConnection);
    });
}

// An unreadable item is announced as well, so that its tile can stop waiting.
void HistoryPreviews::finished(const QUuid& id, std::optional<QImage> image)
{
    m_loading.remove(id);
    if (image && !image->isNull()) {
        m_images.insert(id, std::move(*image));
        m_used[id] = ++m_clock;
        trim();
    } else {
        m_unreadable.insert(id);
    }
    emit previewChanged(id);
}

void HistoryPreviews::keepOnly(const QSet<QUuid>& wanted)
{
    m_wanted = wanted;
    // The jobs stay listed as loading until they report back, which lets load() revive one whose
    // turn has not come.
    for (auto it = m_loading.cbegin(); it != m_loading.cend(); ++it) {
        if (!wanted.contains(it.key()))
            *it.value() = true;
    }
    for (const QUuid& id : wanted) {
        if (m_images.contains(id))
            m_used[id] = ++m_clock;
    }
    trim();
}

// The least recently used go first, never one on screen.
void HistoryPreviews::trim()
{
    // Images on screen may keep the count above the capacity. With a capacity of 3 and five
    // images, two of them on screen, the two oldest of the other three go; with four on screen,
    // only one can go and four stay.
    if (m_images.size() <= m_capacity)
        return;
    std::vector<std::pair<quint64, QUuid>> order;
    order.reserve(size_t(m_images.size()));
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
        if (!m_wanted.contains(it.key()))
            order.emplace_back(m_used.value(it.key()), it.key());
    }
    // The clock only counts up, so the smallest value is the longest unused.
    std::sort(order.begin(), order.end());
    for (const auto& [used, id] : order) {
        if (m_images.size() <= m_capacity)
            break;
        m_images.remove(id);
        m_used.remove(id);
    }
}

void HistoryPreviews::forget(const QUuid& id)
{
    m_images.remove(id);
    m_used.remove(id);
    m_unreadable.remove(id);
}

void HistoryPreviews::retain(const QSet<QUuid>& ids)
{
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            // The use stamp goes first, while the iterator still points at the key.
            m_used.remove(it.key());
            it = m_images.erase(it);
        }
    }
    m_unreadable.intersect(ids);
}

void HistoryPreviews::clear()
{
    m_images.clear();
    m_used.clear();
    m_unreadable.clear();
    m_wanted.clear();
    m_images.squeeze();
}

// Waits for the decoding only: the results are queued and arrive once the event loop runs again.
void HistoryPreviews::waitForDone()
{
    m_pool.waitForDone();
}

} // namespace tarnwick
