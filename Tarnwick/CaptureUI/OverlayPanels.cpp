#include "Tarnwick/CaptureUI/OverlayPanels.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/OffscreenShow.h"
#include "Tarnwick/Core/Images/PageMemory.h"

#include <QAccessible>
#include <QBackingStore>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr kestrin::PanelBehaviour overlayBehaviour{.focusable = true, .clickable = true, .shadow = false,
                                                   .transient = false, .movable = false, .resizable = false};

// The backing store's pixels where they are an image in memory, as raster stores keep them.
QImage* storedImage(QWidget& panel)
{
    QBackingStore* store = panel.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

// Read-only access that does not detach: the pages are changed below the image, never its pixels' meaning.
uchar* storedBytes(QImage& image)
{
    return const_cast<uchar*>(image.constBits());
}

} // namespace

void OverlayPanels::LaterDeleter::operator()(kestrin::FloatingPanel* panel) const
{
    // The panel may be in the middle of delivering the event that closed the overlay.
    panel->deleteLater();
}

OverlayPanels::OverlayPanels()
{
    const auto drop = [this] { m_kept.clear(); };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, drop);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, drop);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, drop);
}

OverlayPanels::~OverlayPanels() = default;

std::vector<OverlayPanels::Kept>::iterator OverlayPanels::kept(QScreen* screen)
{
    return std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) {
        return k.screen == screen && k.geometry == screen->geometry();
    });
}

OverlayPanels::Panel OverlayPanels::take(QScreen* screen)
{
    const auto kept = this->kept(screen);
    if (kept == m_kept.end())
        return make(screen);
    // A selection that comes while the panel is still up off the screen takes it from there.
    kept->offscreen.reset();
    wake(*kept);
    Panel panel = std::move(kept->panel);
    m_kept.erase(kept);
    return panel;
}

void OverlayPanels::giveBack(Panel panel)
{
    panel->orderOut();
    panel->setContent(nullptr);
    QScreen* screen = panel->screen();
    // A panel whose screen went or moved is of no further use.
    if (!screen || screen->geometry() != panel->geometry())
        return;
    m_kept.push_back({screen, screen->geometry(), std::move(panel), nullptr});
}

void OverlayPanels::prepare(const QList<QScreen*>& screens)
{
    for (QScreen* screen : screens) {
        if (kept(screen) != m_kept.end())
            continue;
        Panel panel = make(screen);
        prime(*panel);
        std::unique_ptr<OffscreenShow> offscreen = OffscreenShow::start(*panel);
        m_kept.push_back({screen, screen->geometry(), std::move(panel), std::move(offscreen)});
    }
}

void OverlayPanels::prepare(QScreen* screen, std::unique_ptr<QWidget> content)
{
    auto found = kept(screen);
    if (found == m_kept.end()) {
        Panel panel = make(screen);
        prime(*panel);
        m_kept.push_back({screen, screen->geometry(), std::move(panel), nullptr});
        found = std::prev(m_kept.end());
    } else if (found->offscreen && !found->offscreen->isFinished()) {
        return;
    }
    kestrin::FloatingPanel& panel = *found->panel;
    // Painted in full up off the screen: its memory is back.
    found->released = false;
    panel.setContent(content.release());
    found->offscreen = showOffscreen(panel);
    if (!found->offscreen)
        panel.setContent(nullptr);
}

std::unique_ptr<OffscreenShow> OverlayPanels::showOffscreen(kestrin::FloatingPanel& panel)
{
    std::unique_ptr<OffscreenShow> offscreen = OffscreenShow::start(panel);
    // The content has painted by then; what it holds (a snapshot's memory) goes back.
    if (offscreen)
        connect(offscreen.get(), &OffscreenShow::finished, &panel, [&panel] { panel.setContent(nullptr); });
    return offscreen;
}

void OverlayPanels::rest()
{
    for (Kept& k : m_kept) {
        if (k.released || (k.offscreen && !k.offscreen->isFinished()))
            continue;
        if (QImage* image = storedImage(*k.panel))
            k.released = pages::releaseShared(storedBytes(*image), size_t(image->sizeInBytes()));
    }
}

void OverlayPanels::wake()
{
    for (Kept& k : m_kept)
        wake(k);
}

void OverlayPanels::wake(Kept& kept)
{
    if (!kept.released)
        return;
    if (QImage* image = storedImage(*kept.panel))
        pages::populate(storedBytes(*image), size_t(image->sizeInBytes()));
    kept.released = false;
}

qsizetype OverlayPanels::restingCount() const
{
    return std::count_if(m_kept.begin(), m_kept.end(), [](const Kept& k) { return k.released; });
}

bool OverlayPanels::isShowingOffscreen() const
{
    return std::any_of(m_kept.begin(), m_kept.end(),
                       [](const Kept& k) { return k.offscreen && !k.offscreen->isFinished(); });
}

void OverlayPanels::prime(kestrin::FloatingPanel& panel)
{
    panel.winId();
    // What the first window shown loads once: the accessibility bridge (D-Bus calls made
    // there and then), the cross cursor from the cursor theme's files, the fonts.
    QAccessible::isActive();
    panel.setCursor(Qt::CrossCursor);
    panel.unsetCursor();
    QFontMetrics(panel.font()).height();
    QBackingStore* store = panel.backingStore();
    if (!store)
        return;
    // Painted once while hidden: the memory is touched now, not at the first selection.
    const QRect all(QPoint(), panel.size());
    store->resize(panel.size());
    store->beginPaint(all);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.fillRect(all, Qt::black);
    }
    store->endPaint();
}

OverlayPanels::Panel OverlayPanels::make(QScreen* screen)
{
    Panel panel(new kestrin::FloatingPanel(screen->geometry(), kestrin::WindowLevel::screenSaver, overlayBehaviour));
    // Above docks and trays too, and up at once: the window manager has no part in it (the
    // overlay takes the keyboard itself).
    panel->setWindowFlag(Qt::X11BypassWindowManagerHint);
    panel->setPartOfCapture(true);
    // Each panel works in its own screen's pixel ratio from the start.
    panel->setScreen(screen);
    panel->setGeometry(screen->geometry());
    return panel;
}

} // namespace tarnwick
