#pragma once

#include <QImage>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>

namespace tarnwick {

// The picture of the latest capture delivered, kept in memory for a short while: what is done
// with a fresh capture at once (pinning it, opening it) need not decode it from the history
// again. One picture at most, and none larger than maxPixels. Main thread.
class RecentPicture {
public:
    static constexpr std::chrono::milliseconds defaultLifetime = std::chrono::seconds(60);
    // An 8K screen and a little more; a tall scrolling capture is read from its file.
    static constexpr qint64 maxPixels = 40'000'000;

    explicit RecentPicture(std::chrono::milliseconds lifetime = defaultLifetime);

    // Replaces the picture kept before.
    void keep(const QUuid& id, const QImage& image);
    // The capture's picture while it is kept.
    std::optional<QImage> picture(const QUuid& id) const;
    // Forgets the capture's picture (it changed or left the history); another's stays.
    void drop(const QUuid& id);
    void clear();

private:
    QUuid m_id;
    QImage m_image;
    QTimer m_expiry;
};

} // namespace tarnwick
