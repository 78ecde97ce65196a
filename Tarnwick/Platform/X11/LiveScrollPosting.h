#pragma once

#include "Tarnwick/Platform/X11/ScrollEvents.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"

namespace tarnwick {

// Scrolling through XTest (ScrollEvents).
class LiveScrollPosting : public ScrollPosting {
public:
    explicit LiveScrollPosting(const XcbConnection& x) : m_events(x) { }

    bool isAllowed() const override { return m_events.isAllowed(); }
    // X11 asks no permission for synthetic input: there is nothing to prompt for.
    void askForPermission() override { }
    void scroll(int clicks, GlobalPoint at) override { m_events.scroll(clicks, at); }

private:
    ScrollEvents m_events;
};

} // namespace tarnwick
