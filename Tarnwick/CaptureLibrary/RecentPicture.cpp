/*
 * Holds one picture and two timers that run only while it is held: one ends its lifetime, the
 * other repeatedly calls trim(). Both end in clear(), which resets everything together.
 */
#include "Tarnwick/CaptureLibrary/RecentPicture.h"

namespace tarnwick {

RecentPicture::RecentPicture(std::chrono::milliseconds lifetime, std::chrono::milliseconds aloneLifetime)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(lifetime);
    QObject::connect(&m_expiry, &QTimer::timeout, [this] { clear(); });
    m_look.setInterval(aloneLifetime);
    QObject::connect(&m_look, &QTimer::timeout, [this] { trim(); });
}

void RecentPicture::keep(const QUuid& id, const QImage& image)
{
    // Comes before the size check, so a picture that is refused still displaces the previous one.
    clear();
    if (image.isNull() || qint64(image.width()) * image.height() > maxPixels)
        return;
    m_id = id;
    m_image = image;
    m_expiry.start();
    m_look.start();
}

std::optional<QImage> RecentPicture::picture(const QUuid& id) const
{
    if (m_image.isNull() || id != m_id)
        return std::nullopt;
    return m_image;
}

void RecentPicture::drop(const QUuid& id)
{
    if (id == m_id)
        clear();
}

void RecentPicture::trim()
{
    // True when no other QImage shares the pixel data.
    if (m_image.isDetached())
        clear();
}

void RecentPicture::clear()
{
    m_expiry.stop();
    m_look.stop();
    m_id = QUuid();
    m_image = QImage();
}

} // namespace tarnwick
