#include "Tarnwick/CaptureUI/OffscreenShow.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QEvent>

#include <xcb/composite.h>

#include <cstdlib>

namespace tarnwick {

namespace {

// Left of and above the root, beyond the panel's size: on no screen.
QRect offscreen(const QRect& frame)
{
    constexpr int gap = 64;
    return QRect(QPoint(-frame.width() - gap, -frame.height() - gap), frame.size());
}

} // namespace

std::unique_ptr<OffscreenShow> OffscreenShow::start(kestrin::FloatingPanel& panel)
{
    xcb_connection_t* c = kestrin::X11Session::connection();
    if (!c || panel.isVisible() || !kestrin::X11Session::hasComposite())
        return nullptr;
    const auto window = xcb_window_t(panel.winId());
    // Automatic: the server composites it onto the root, where nothing shows off the screen;
    // a compositing manager's own redirection is left as it is.
    const xcb_void_cookie_t redirect
        = xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    if (xcb_generic_error_t* error = xcb_request_check(c, redirect)) {
        std::free(error);
        return nullptr;
    }
    std::unique_ptr<OffscreenShow> show(new OffscreenShow(panel, window));
    panel.setGeometry(offscreen(show->m_home));
    show->m_painted->installEventFilter(show.get());
    panel.show();
    return show;
}

OffscreenShow::OffscreenShow(kestrin::FloatingPanel& panel, xcb_window_t window)
    : m_panel(&panel)
    , m_painted(panel.content() ? panel.content() : &panel)
    , m_window(window)
    , m_home(panel.geometry())
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limitMs);
    connect(&m_limit, &QTimer::timeout, this, &OffscreenShow::finish);
    m_limit.start();
}

OffscreenShow::~OffscreenShow()
{
    finish();
}

bool OffscreenShow::eventFilter(QObject* watched, QEvent* event)
{
    // The backing store is put into the window right after the panel's paint (its content's,
    // when one covers it): once the event loop comes back, the server has the requests that
    // read it.
    if (watched == m_painted && event->type() == QEvent::Paint)
        QMetaObject::invokeMethod(this, &OffscreenShow::finish, Qt::QueuedConnection);
    return false;
}

void OffscreenShow::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_limit.stop();
    if (m_painted)
        m_painted->removeEventFilter(this);
    // A panel that went took its window and the redirection with it.
    if (m_panel) {
        m_panel->hide();
        m_panel->setGeometry(m_home);
        if (xcb_connection_t* c = kestrin::X11Session::connection()) {
            xcb_composite_unredirect_window(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            xcb_flush(c);
        }
    }
    emit finished();
}

} // namespace tarnwick
