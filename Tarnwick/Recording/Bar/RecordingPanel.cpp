/*
 * Puts a RecordingBar into a floating panel and keeps it placed near the recorded target. show()
 * remembers the target, so that place() can run again whenever the bar reports a new size. The
 * panel always takes its size from the bar, and its place is worked out from that size.
 */
#include "Tarnwick/Recording/Bar/RecordingPanel.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"
#include "Tarnwick/Recording/Bar/RecordingBar.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/SharedUI/PanelPlacement.h"

namespace tarnwick {

RecordingPanel::RecordingPanel(const RecordingStatus& status, RecordingPresenting::Perform perform,
                               VisibleFrame visibleFrame)
    : m_visibleFrame(std::move(visibleFrame)),
      m_panel(new kestrin::FloatingPanel(QRect(), kestrin::WindowLevel::status,
                                         kestrin::PanelBehaviour{.focusable = false, .shadow = true,
                                                                 .beneathNewWindows = true}))
{
    // The margin depends on whether the panel is translucent, so the panel must exist before the
    // bar is made.
    const int margin = RecordingStyle::shadowMargin(m_panel->isTranslucent());
    m_bar = new RecordingBar(status, std::move(perform), margin);
    m_panel->setContent(m_bar);
    m_bar->adjustSize();
    m_panel->resize(m_bar->sizeHint());
    // Half the capsule's height without its margins gives round ends: a height of 50 with margins
    // of 10 gives 15.
    m_panel->setCornerRadius((m_bar->sizeHint().height() - 2 * margin) / 2.0);
    QObject::connect(m_bar, &RecordingBar::resized, m_panel.get(), [this] {
        // Resized first, because place() reads the panel's size.
        m_panel->resize(m_bar->sizeHint());
        place();
    });
}

RecordingPanel::~RecordingPanel()
{
    // The window lives on until the event loop deletes it; its bar may still change size
    // (the status resets), and must not reach this object then.
    QObject::disconnect(m_bar, &RecordingBar::resized, m_panel.get(), nullptr);
    hide();
}

void RecordingPanel::show(const RecordingTarget& near, CoordinateSpace)
{
    m_target = near;
    // Placed before it is ordered front, so it does not appear at its former place.
    place();
    m_panel->orderFront();
}

void RecordingPanel::hide()
{
    m_panel->orderOut();
}

void RecordingPanel::place()
{
    // The bar can change size before the first show(), when there is nothing to be near yet.
    if (!m_target)
        return;
    const std::optional<DisplayInfo> display = m_target->display();
    const GlobalRect visible = m_visibleFrame(display ? std::optional(display->id) : std::nullopt);
    const QSize size = m_panel->size();
    const GlobalPoint origin = PanelPlacement::outside(m_target->frame(), Size{double(size.width()), double(size.height())},
                                                       visible, gap, inset);
    // Only the top left corner is used; the 1 by 1 rectangle just carries the point through the
    // conversion.
    m_panel->move(OwnWindowsAside::screenRect(GlobalRect(origin.x, origin.y, 1, 1)).topLeft());
}

} // namespace tarnwick
