/*
 * Drags a file out of the application and reports a completed drop. The mime data offers the
 * file's URL and, for a picture, PNG bytes that are made at the first request and kept. While the
 * drag runs, an application-wide event filter recognises that same mime data and turns it away
 * from the application's own windows.
 */
#include "Tarnwick/SharedUI/FileDragging.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace tarnwick {

namespace {

const QString pngType = QStringLiteral("image/png");

// Judged by the suffix alone; the file is not opened. The fixed list counts as pictures even where
// Qt has no reader for them.
bool isPicture(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return false;
    static const QStringList ours{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif")};
    return ours.contains(suffix) || QImageReader::supportedImageFormats().contains(suffix.toLatin1());
}

// The file, and its picture as PNG bytes made only when a target asks for them.
class DraggedFile : public QMimeData {
public:
    explicit DraggedFile(const QString& path) : m_path(path), m_picture(isPicture(path))
    {
        setUrls({QUrl::fromLocalFile(path)});
    }

    // Has to agree with hasFormat and retrieveData: a target may ask through either, and a type
    // listed here must also be delivered.
    QStringList formats() const override
    {
        QStringList all = QMimeData::formats();
        if (m_picture && !all.contains(pngType))
            all.append(pngType);
        return all;
    }

    bool hasFormat(const QString& type) const override
    {
        return (m_picture && type == pngType) || QMimeData::hasFormat(type);
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (!m_picture || type != pngType)
            return QMimeData::retrieveData(type, preferred);
        // A failed conversion is kept as an empty array, so it is not tried again at the next
        // request.
        if (!m_png)
            m_png = pngBytes();
        return *m_png;
    }

private:
    QByteArray pngBytes() const
    {
        // A PNG file is handed over byte for byte, also when named "shot.PNG"; another picture,
        // such as "shot.heic", is decoded and encoded anew. A failure on either way gives empty
        // bytes.
        if (QFileInfo(m_path).suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0) {
            QFile file(m_path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        const auto image = ImageDecoder::load(m_path);
        if (!image)
            return {};
        return ImageEncoder::encode(*image, ImageFormat::png, 1, 1).value_or(QByteArray());
    }

    QString m_path;
    bool m_picture;
    mutable std::optional<QByteArray> m_png;
};

// While a drag of ours runs, the application's own windows turn it down.
class OwnWindowsRefuse : public QObject {
public:
    // A filter on the application object sees events before their receivers do. It lasts as long
    // as this object, so its scope sets how long the refusal holds.
    explicit OwnWindowsRefuse(const QMimeData* data) : m_data(data) { qApp->installEventFilter(this); }
    ~OwnWindowsRefuse() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Drags are told apart by the address of their data; one with other data goes on to
            // its window as usual.
            if (drop->mimeData() != m_data)
                return false;
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Compared but never dereferenced.
    const QMimeData* m_data;
};

} // namespace

QMimeData* FileDragging::mimeData(const QString& path)
{
    return new DraggedFile(path);
}

void FileDragging::begin(const QString& path, const QPixmap& image, QWidget* source,
                         const std::function<void()>& onDrop)
{
    if (!source)
        return;
    // The drag owns its data. Qt lets the drag go itself: on X11 only once the target has
    // read the data, which may be after exec() has returned.
    auto* drag = new QDrag(source);
    QMimeData* data = mimeData(path);
    drag->setMimeData(data);
    if (!image.isNull()) {
        drag->setPixmap(image);
        // The middle of the picture in logical pixels: 400 by 200 at a ratio of 2 gives (100, 50).
        drag->setHotSpot(QPoint(image.width(), image.height()) / (2 * image.devicePixelRatio()));
    }
    // Must stand before exec(), which handles events in a loop of its own until the drag ends.
    const OwnWindowsRefuse refusing(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // An ignored action means that the drag was cancelled or refused, so the callback stays
    // silent.
    if (done != Qt::IgnoreAction && onDrop)
        onDrop();
}

} // namespace tarnwick
