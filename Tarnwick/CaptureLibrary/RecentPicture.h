#pragma once

#include <QImage>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>

namespace tarnwick {

// The picture of the latest capture delivered, kept in memory for a short while: what is done
// with a fresh capture at once (pinning it, opening it) need not decode it from the history
// again. One picture at most, and none larger than maxPixels. While something else holds the
// picture too (an editor, a pin) keeping it costs nothing, and it stays for its lifetime; held
// here alone, it goes at the next look, one every aloneLifetime: a 4K picture is 33 MB.
// Main thread.
class RecentPicture {
public:
    static constexpr std::chrono::milliseconds defaultLifetime = std::chrono::seconds(60);
    static constexpr std::chrono::milliseconds defaultAloneLifetime = std::chrono::seconds(10);
    // An 8K screen and a little more; a tall scrolling capture is read from its file.
    static constexpr qint64 maxPixels = 40'000'000;

    explicit RecentPicture(std::chrono::milliseconds lifetime = defaultLifetime,
                           std::chrono::milliseconds aloneLifetime = defaultAloneLifetime);

    // Replaces the picture kept before.
    void keep(const QUuid& id, const QImage& image);
    // The capture's picture while it is kept.
    std::optional<QImage> picture(const QUuid& id) const;
    // Forgets the capture's picture (it changed or left the history); another's stays.
    void drop(const QUuid& id);
    void clear();
    // Lets the picture go when nothing but this holds it (the periodic look).
    void trim();

private:
    QUuid m_id;
    QImage m_image;
    QTimer m_expiry;
    QTimer m_look;
};

} // namespace tarnwick
