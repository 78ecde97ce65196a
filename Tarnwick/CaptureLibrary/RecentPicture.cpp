#include "Tarnwick/CaptureLibrary/RecentPicture.h"

namespace tarnwick {

RecentPicture::RecentPicture(std::chrono::milliseconds lifetime)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(lifetime);
    QObject::connect(&m_expiry, &QTimer::timeout, [this] { clear(); });
}

void RecentPicture::keep(const QUuid& id, const QImage& image)
{
    clear();
    if (image.isNull() || qint64(image.width()) * image.height() > maxPixels)
        return;
    m_id = id;
    m_image = image;
    m_expiry.start();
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

void RecentPicture::clear()
{
    m_expiry.stop();
    m_id = QUuid();
    m_image = QImage();
}

} // namespace tarnwick
