#include "Tarnwick/Platform/System/LivePasteboard.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tarnwick {

namespace {

constexpr QLatin1String pngType("image/png");
constexpr QLatin1String tiffType("image/tiff");
constexpr QLatin1String qtImageType("application/x-qt-image");

// Of the formats Qt hands out a copied image in ("image/" and the name of a format it
// writes), those that keep no alpha, or only all or nothing of it: they would show black
// where a window's shadow is transparent. The format's name; empty for any other type.
QByteArray formatWithoutAlpha(const QString& mimeType)
{
    static const QSet<QString> formats{QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("bmp"),
                                       QStringLiteral("ppm"),  QStringLiteral("pgm"), QStringLiteral("pbm"),
                                       QStringLiteral("wbmp"), QStringLiteral("xbm"), QStringLiteral("xpm")};
    const QString name = mimeType.sliced(std::min(mimeType.size(), qsizetype(6)));
    if (!mimeType.startsWith(QLatin1StringView("image/")) || !formats.contains(name))
        return {};
    return name.toUpper().toLatin1();
}

// The PNG bytes as they are, and Qt's image type for readers that want a QImage. Decoding
// a 4K capture takes a while, so it waits until a reader asks. The bytes may still be on
// their way: a reader then waits for them. Qt offers the image in the other formats it
// writes as well; those without alpha get it flattened onto white.
class PngMimeData : public QMimeData {
public:
    explicit PngMimeData(QByteArray png) : m_png(std::move(png)) { }
    explicit PngMimeData(QFuture<QByteArray> pending) : m_pending(std::move(pending)) { }

    QStringList formats() const override { return {pngType, qtImageType}; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        const QByteArray& png = bytes();
        if (png.isEmpty())
            return {};
        if (mimeType == pngType)
            return png;
        if (mimeType == qtImageType)
            return type.id() == QMetaType::QImage || !type.isValid() ? QVariant(image()) : QVariant();
        if (const QByteArray format = formatWithoutAlpha(mimeType); !format.isEmpty())
            return flattened(format);
        return {};
    }

private:
    const QImage& image() const
    {
        if (!m_image) {
            const auto decoded = ImageDecoder::decode(bytes());
            m_image = decoded ? decoded->image : QImage();
        }
        return *m_image;
    }

    QByteArray flattened(const QByteArray& format) const
    {
        const std::optional<QImage> flat = ImageProcessing::flattenedOntoWhite(image());
        QByteArray encoded;
        QBuffer buffer(&encoded);
        if (!flat || !buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, format).write(*flat))
            return {};
        return encoded;
    }

    const QByteArray& bytes() const
    {
        if (m_pending) {
            m_pending->waitForFinished();
            m_png = m_pending->resultCount() > 0 ? m_pending->result() : QByteArray();
            m_pending.reset();
        }
        return m_png;
    }

    mutable QByteArray m_png;
    mutable std::optional<QFuture<QByteArray>> m_pending;
    mutable std::optional<QImage> m_image;
};

// Notes when the change of one property of one window reaches Qt, which adopts the event's
// time in the same pass.
class PropertyChangeWatch : public QAbstractNativeEventFilter {
public:
    PropertyChangeWatch(xcb_window_t window, xcb_atom_t atom) : m_window(window), m_atom(atom)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyChangeWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool seen() const { return m_seen; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        m_seen = m_seen || (change->window == m_window && change->atom == m_atom);
        return false;
    }

private:
    xcb_window_t m_window;
    xcb_atom_t m_atom;
    bool m_seen = false;
};

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

QClipboard& clipboard()
{
    return *QGuiApplication::clipboard();
}

std::optional<ImageDecoder::Decoded> decodeFormat(const QMimeData& data, QLatin1String type)
{
    return data.hasFormat(type) ? ImageDecoder::decode(data.data(type)) : std::nullopt;
}

} // namespace

LivePasteboard::LivePasteboard() = default;
LivePasteboard::~LivePasteboard() = default;

void LivePasteboard::copyImage(const QByteArray& pngData)
{
    catchUpWithServerTime();
    clipboard().setMimeData(new PngMimeData(pngData));
}

void LivePasteboard::copyPendingImage(const QFuture<QByteArray>& pngData)
{
    catchUpWithServerTime();
    auto* data = new PngMimeData(pngData);
    clipboard().setMimeData(data);
    // An offer that came to nothing is withdrawn, unless someone else's copy replaced it.
    auto* watcher = new QFutureWatcher<QByteArray>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, offered = QPointer<QMimeData>(data)] {
        const QFuture<QByteArray> future = watcher->future();
        const bool none = future.isCanceled() || future.resultCount() == 0 || future.result().isEmpty();
        if (none && offered && clipboard().mimeData() == offered.data())
            clipboard().clear();
        watcher->deleteLater();
    });
    watcher->setFuture(pngData);
}

void LivePasteboard::copyText(const QString& text)
{
    catchUpWithServerTime();
    auto* data = new QMimeData;
    data->setText(text);
    clipboard().setMimeData(data);
}

void LivePasteboard::copyFile(const QString& path)
{
    catchUpWithServerTime();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    clipboard().setMimeData(data);
}

std::optional<ImageDecoder::Decoded> LivePasteboard::readImage() const
{
    const QMimeData* data = clipboard().mimeData();
    if (!data)
        return std::nullopt;
    if (auto decoded = decodeFormat(*data, pngType))
        return decoded;
    if (auto decoded = decodeFormat(*data, tiffType))
        return decoded;
    if (!data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || qint64(image.width()) * image.height() > ImageDecoder::maxPixelCount)
        return std::nullopt;
    return ImageDecoder::Decoded{Bitmap::standardized(image), scale(image.width(), image.deviceIndependentSize().width())};
}

bool LivePasteboard::hasImage() const
{
    const QMimeData* data = clipboard().mimeData();
    return data && data->hasImage();
}

// Qt takes the clipboard with the time of the last X event it handled. When another program
// has taken the clipboard since, the X server ignores the request without a word and the copy
// is lost. Changing a property of a window of ours brings an event with the server's present
// time, which Qt adopts.
void LivePasteboard::catchUpWithServerTime()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    if (!m_timeWindow) {
        m_timeWindow = std::make_unique<QWindow>();
        m_timeWindow->create();
        m_timeAtom = internAtom(connection, "_QUILLMERE_SERVER_TIME");
    }
    const auto window = xcb_window_t(m_timeWindow->winId());
    PropertyChangeWatch watch(window, m_timeAtom);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, m_timeAtom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
    // The event is back after one round trip to the server.
    const QDeadlineTimer deadline(std::chrono::milliseconds(500));
    while (!watch.seen() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
}

double LivePasteboard::scale(int pixelWidth, double pointWidth)
{
    const double points = std::isfinite(pointWidth) ? std::max(pointWidth, 1.0) : 1.0;
    return std::max(std::round(pixelWidth / points), 1.0);
}

} // namespace tarnwick
