#include "Tarnwick/CaptureUI/OverlayPanels.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr kestrin::PanelBehaviour overlayBehaviour{.focusable = true, .clickable = true, .shadow = false,
                                                   .transient = false, .movable = false, .resizable = false};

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

OverlayPanels::Panel OverlayPanels::take(QScreen* screen)
{
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) {
        return k.screen == screen && k.geometry == screen->geometry();
    });
    if (kept == m_kept.end())
        return make(screen);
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
    m_kept.push_back({screen, screen->geometry(), std::move(panel)});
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
