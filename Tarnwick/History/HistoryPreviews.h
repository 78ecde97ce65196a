#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

// The previews of the history window: decoded at tile size on a few threads, the decodes of
// tiles scrolled away dropped before they start, and at most `capacity` images kept (the
// least recently shown go first). 10,000 full previews would take gigabytes. Main thread.
class HistoryPreviews final : public QObject {
    Q_OBJECT

public:
    // Runs on a worker thread; nothing when the file cannot be read.
    using Decode = std::function<std::optional<QImage>(const CaptureItem& item, int maxPixels)>;

    static constexpr int largestSide = 480;
    static constexpr qsizetype defaultCapacity = 300;

    // The image files through the image decoder, recordings through the movie reader.
    static Decode liveDecode();

    explicit HistoryPreviews(Decode decode, int maxPixels, qsizetype capacity = defaultCapacity, int threads = 3,
                             QObject* parent = nullptr);
    ~HistoryPreviews() override;

    const QImage* preview(const QUuid& id) const;
    bool isUnreadable(const QUuid& id) const { return m_unreadable.contains(id); }
    bool isLoading(const QUuid& id) const { return m_loading.contains(id); }
    qsizetype cachedCount() const { return m_images.size(); }

    // Asks for the preview; does nothing when it is cached, under way or unreadable.
    void load(const CaptureItem& item);
    // The previews wanted now (the tiles on screen); decodes of others not yet started are
    // dropped, and the cache keeps these over any other.
    void keepOnly(const QSet<QUuid>& wanted);
    // The item's preview and unreadable mark are forgotten (its record changed).
    void forget(const QUuid& id);
    // Everything but the items still in the history is forgotten.
    void retain(const QSet<QUuid>& ids);
    // Every preview and unreadable mark dropped; decodes under way still store their result.
    void clear();
    // Waits for the decodes under way (tests, benchmarks, and the destructor).
    void waitForDone();

signals:
    // A preview was stored, or found unreadable.
    void previewChanged(const QUuid& id);

private:
    void finished(const QUuid& id, std::optional<QImage> image);
    void trim();

    Decode m_decode;
    int m_maxPixels;
    qsizetype m_capacity;
    QThreadPool m_pool;
    QHash<QUuid, QImage> m_images;
    // Use order for trimming: a counter per id, greater is more recent.
    QHash<QUuid, quint64> m_used;
    quint64 m_clock = 0;
    QSet<QUuid> m_unreadable;
    QHash<QUuid, std::shared_ptr<std::atomic_bool>> m_loading;
    QSet<QUuid> m_wanted;
    // Cleared on destruction, so that a decode finishing late posts nothing here.
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
};

} // namespace tarnwick
