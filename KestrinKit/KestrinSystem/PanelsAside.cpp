/*
 * Hides the panels that meet given areas for as long as an object lives, and shows them again in
 * its destructor. Living objects register in a shared list, which FloatingPanel consults through
 * holdsBack() when a panel is about to show and through forget() when its owner hides it.
 * Set-asides may overlap, so a panel can pass from one to another before it appears.
 */
#include "KestrinKit/KestrinSystem/PanelsAside.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include <algorithm>

namespace kestrin {

namespace {

// The set-asides holding now, oldest first.
std::vector<PanelsAside*>& holding()
{
    static std::vector<PanelsAside*> all;
    return all;
}

// Our own hides pass FloatingPanel's hook without being taken for the owner's.
bool settingAside = false;

bool meetsAny(const QList<QRect>& areas, const QRect& frame)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.intersects(frame); });
}

} // namespace

PanelsAside::PanelsAside(QList<QRect> areas)
    : m_areas(std::move(areas))
{
    // Collected before anything is hidden, because meeting() only finds visible panels.
    const QList<FloatingPanel*> shown = meeting(m_areas);
    holding().push_back(this);
    // Without the flag, forget() would take each hide() below for the owner's and drop the panel
    // just recorded.
    settingAside = true;
    for (FloatingPanel* panel : shown) {
        m_panels.emplace_back(panel);
        panel->hide();
    }
    settingAside = false;
}

PanelsAside::~PanelsAside()
{
    // Leaving the list comes first: otherwise holdsBack() could find this object again and add to
    // m_panels while the loop runs over it.
    std::erase(holding(), this);
    // Shown again through the same gate: one that another set-aside wants stays with it.
    for (const QPointer<FloatingPanel>& panel : m_panels) {
        if (panel)
            panel->orderFront();
    }
}

QList<FloatingPanel*> PanelsAside::meeting(const QList<QRect>& areas)
{
    QList<FloatingPanel*> found;
    for (FloatingPanel* panel : FloatingPanel::stackingOrder()) {
        if (!panel->isVisible() || panel->isPartOfCapture())
            continue;
        if (meetsAny(areas, panel->frameGeometry()))
            found.append(panel);
    }
    return found;
}

bool PanelsAside::isHolding()
{
    return !holding().empty();
}

QList<FloatingPanel*> PanelsAside::panels() const
{
    QList<FloatingPanel*> result;
    for (const QPointer<FloatingPanel>& panel : m_panels) {
        if (panel)
            result.append(panel);
    }
    return result;
}

bool PanelsAside::holdsBack(FloatingPanel& panel)
{
    if (panel.isPartOfCapture())
        return false;
    // The newest set-aside that the panel meets keeps it.
    const auto& all = holding();
    // Searched from the newest back. With A and then B holding, a panel that meets both goes to B;
    // when B ends, its orderFront() hands the panel to A.
    const auto keeper = std::find_if(all.rbegin(), all.rend(), [&](const PanelsAside* aside) { return aside->meets(panel); });
    if (keeper == all.rend())
        return false;
    (*keeper)->keep(panel);
    return true;
}

void PanelsAside::forget(const FloatingPanel& panel)
{
    if (settingAside)
        return;
    // Every holding set-aside is searched, so none of them brings the panel back.
    for (PanelsAside* aside : holding())
        std::erase_if(aside->m_panels, [&](const QPointer<FloatingPanel>& kept) { return kept == &panel; });
}

bool PanelsAside::meets(const FloatingPanel& panel) const
{
    return meetsAny(m_areas, panel.frameGeometry());
}

void PanelsAside::keep(FloatingPanel& panel)
{
    // A panel may ask to show several times during one set-aside, yet it is recorded once.
    const bool kept = std::any_of(m_panels.begin(), m_panels.end(),
                                  [&](const QPointer<FloatingPanel>& other) { return other == &panel; });
    if (!kept)
        m_panels.emplace_back(&panel);
}

} // namespace kestrin
