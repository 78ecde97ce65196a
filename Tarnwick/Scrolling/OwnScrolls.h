#pragma once

#include "Tarnwick/Platform/X11/ScrollEvents.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"

#include <QList>

namespace tarnwick {

// Posts the session's synthetic scrolls and tells them apart from the user's wheel
// clicks. Our clicks come from an XTest device, as do those of other programs that
// scroll for the user (xdotool, on-screen keyboards): only as many XTest clicks as we
// posted are ours.
class OwnScrolls final : public ScrollPosting {
public:
    // xtestDevices: the XInput2 ids of the XTest pointers (ScrollEvents::xtestDevices).
    OwnScrolls(ScrollPosting& poster, QList<int> xtestDevices)
        : m_poster(poster), m_xtestDevices(std::move(xtestDevices))
    {
    }

    bool isAllowed() const override { return m_poster.isAllowed(); }
    void askForPermission() override { m_poster.askForPermission(); }
    void scroll(int clicks, GlobalPoint at) override;

    // Whether a wheel click seen on the root is one of ours (and counts it off).
    bool isOurs(const WheelEvent& wheel);

private:
    ScrollPosting& m_poster;
    QList<int> m_xtestDevices;
    int m_pending = 0;
};

} // namespace tarnwick
