#pragma once

#include "Tarnwick/Platform/X11/AreaSource.h"
#include "Tarnwick/Platform/X11/ImageGrabber.h"

#include <QRect>

#include <xcb/damage.h>

namespace tarnwick {

class XcbConnection;

// Watches root pixels with XDamage (every drawing the server does there, whichever window
// it is in) and reads them with MIT-SHM.
class RootAreaSource final : public AreaSource {
public:
    // Fails when the server has no XDamage or the damage object cannot be made.
    static Result<std::unique_ptr<AreaSource>, kestrin::PlatformError> open(XcbConnection& x, QRect rootRect,
                                                                            AreaFrames& frames);
    ~RootAreaSource() override;

    void poll() override;
    Result<QImage, kestrin::PlatformError> grab() override;

private:
    RootAreaSource(XcbConnection& x, QRect rootRect, AreaFrames& frames, xcb_damage_damage_t damage,
                   PixelFormat format);
    void take(const xcb_generic_event_t& event);

    XcbConnection& m_x;
    QRect m_rootRect;
    AreaFrames& m_frames;
    xcb_damage_damage_t m_damage;
    PixelFormat m_format;
    ImageGrabber m_grabber;
    int m_handler = 0;
};

} // namespace tarnwick
