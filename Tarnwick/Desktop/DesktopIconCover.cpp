/*
 * Keeps one cover window per screen while the icons are hidden, and builds the whole set anew when
 * the screens change. hide() stores the style, builds the windows and starts following the
 * screens; their signals only start a timer, whose timeout calls rebuild() with the stored style.
 * show() takes down the windows, the screen connections and a pending timeout together. The window
 * list doubles as the covered state.
 */
#include "Tarnwick/Desktop/DesktopIconCover.h"

#include "Tarnwick/Core/Images/RGBColor.h"
#include "Tarnwick/Desktop/RootBackground.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarnwick {

namespace {

// Colour text that does not read gives black.
QColor coverColor(const QString& text)
{
    const std::optional<RGBColor> color = RGBColor::fromHex(text);
    return color ? QColor(color->red, color->green, color->blue) : QColor(Qt::black);
}

// The screen's area of the root window, in pixels.
QRect nativeArea(const QScreen* screen)
{
    const qreal ratio = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
                 qRound(logical.height() * ratio));
}

} // namespace

DesktopIconCover::DesktopIconCover(const XcbConnection& x, QObject* parent) : QObject(parent), m_x(x)
{
    // With interval 0 the timeout waits for the event loop, and a start() before then only
    // restarts it.
    m_screensChanged.setSingleShot(true);
    m_screensChanged.setInterval(0);
    connect(&m_screensChanged, &QTimer::timeout, this, [this] {
        if (isHidden())
            rebuild();
    });
}

DesktopIconCover::~DesktopIconCover() = default;

QList<quint32> DesktopIconCover::coverWindowIDs() const
{
    QList<quint32> ids;
    for (const auto& window : m_windows)
        ids.append(window->windowID());
    return ids;
}

void DesktopIconCover::hide(HistorySettings::DesktopCover cover, const QString& color)
{
    m_style = Style{cover, color};
    rebuild();
    // A second hide() without show() in between swaps the windows but keeps the observer it has.
    if (!m_screensObserver)
        followScreens();
    m_log.info(QStringLiteral("Desktop icons covered on %1 displays").arg(m_windows.size()));
}

void DesktopIconCover::show()
{
    m_windows.clear();
    m_screensObserver.reset();
    // A timeout still pending would rebuild a cover put up again right after this.
    m_screensChanged.stop();
}

void DesktopIconCover::rebuild()
{
    m_windows.clear();
    const QColor color = coverColor(m_style.color);
    // Read once and cut per screen below. For a plain colour it stays null, and so does each
    // screen's picture.
    const QImage wallpaper =
        m_style.cover == HistorySettings::DesktopCover::wallpaper ? RootBackground::read(m_x) : QImage();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QImage picture = RootBackground::area(wallpaper, nativeArea(screen));
        m_windows.push_back(std::make_unique<CoverWindow>(m_x, screen, color, picture));
    }
    for (const auto& window : m_windows)
        window->show();
}

void DesktopIconCover::followScreens()
{
    m_screensObserver = std::make_unique<QObject>();
    QObject* context = m_screensObserver.get();
    const auto changed = [this] { m_screensChanged.start(); };
    connect(qGuiApp, &QGuiApplication::screenAdded, context, [this, changed](QScreen* screen) {
        // A new screen needs its own geometry connection, or its later moves would go unnoticed.
        watch(screen);
        changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, context, changed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context, changed);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

void DesktopIconCover::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, m_screensObserver.get(), [this] { m_screensChanged.start(); });
}

} // namespace tarnwick
