#include "Tarnwick/Platform/Media/ScreenCaptureLoop.h"

#include "Tarnwick/Platform/Media/ClickRings.h"
#include "Tarnwick/Platform/Media/FrameConverter.h"
#include "Tarnwick/Platform/Media/FramePacer.h"
#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/RecordingWriter.h"
#include "Tarnwick/Platform/Media/RepaintPhase.h"
#include "Tarnwick/Platform/Media/SerialQueue.h"
#include "Tarnwick/Platform/Media/SharedPictures.h"
#include "Tarnwick/Platform/X11/CursorDrawing.h"
#include "Tarnwick/Platform/X11/ImageGrabber.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/System/ThreadScheduling.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QPainter>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xinput.h>

#include <deque>
#include <future>
#include <thread>
#include <vector>

#include <poll.h>

namespace tarnwick {

namespace {

// After this long without a picture of the window, the recording is told that it is gone.
constexpr qint64 lostWindowMicroseconds = 1'000'000;
// Pictures grabbed and not yet converted at most; a tick beyond them is dropped.
constexpr int maxPicturesInConversion = SharedPictures::count;
// How long the thread waiting to begin listens for the server's reports at a time: the
// begin waits at most that long.
constexpr int listeningMilliseconds = 10;
// Converted frames alive at once in a steady recording: the one being converted, the one
// being encoded and the one the movie holds as its last picture, with one to spare.
constexpr int steadyConvertedFrames = 4;

// One grabbed picture on its way to the encoder.
struct Grab {
    QImage picture;
    QPoint origin;  // the root pixel of its top-left corner
    qint64 time = 0;
    std::optional<CursorDrawing::Cursor> cursor;  // drawn in when set
    std::optional<QPoint> press;  // a click seen since the last picture, at this root pixel
    qint64 pressTime = 0;
};

// The conversion thread's part: rings and cursor drawn in, the picture converted for the
// encoder and offered to the writer. The grabbing thread goes on meanwhile.
class Finishing {
public:
    Finishing(QSize output, std::shared_ptr<RecordingWriter> writer)
        : m_converter(output), m_writer(std::move(writer))
    {
    }

    // Runs `grabs` through the conversion once (this process then has their memory mapped)
    // and readies the frames a steady recording needs; false when memory ran out.
    bool warm(const std::vector<QImage>& grabs)
    {
        for (const QImage& grab : grabs) {
            if (!m_converter.convert(grab))
                return false;
        }
        return m_converter.reserve(steadyConvertedFrames);
    }

    void take(Grab grab)
    {
        if (grab.press)
            m_rings.press(*grab.press, grab.pressTime);
        if (!m_rings.isEmpty() || grab.cursor) {
            QPainter painter(&grab.picture);
            m_rings.draw(painter, grab.origin, grab.time);
            if (grab.cursor)
                painter.drawImage(grab.cursor->position - grab.origin - grab.cursor->hotSpot, grab.cursor->image);
        }
        auto converted = m_converter.convert(grab.picture);
        // The grab's memory is free for the next one before the encoder is even asked.
        grab.picture = QImage();
        if (converted)
            m_writer->offerVideo(VideoFrame{std::move(converted), grab.time});
        else
            m_writer->countDroppedFrame();
    }

private:
    FrameConverter m_converter;
    ClickRings m_rings;
    std::shared_ptr<RecordingWriter> m_writer;
};

} // namespace

// Everything that lives on the capture thread.
class ScreenCaptureLoop::Grabbing {
public:
    Grabbing(const QByteArray& displayName, const CaptureRegion& region, std::shared_ptr<RecordingWriter> writer)
        : m_x(displayName), m_region(region), m_grabber(m_x), m_shared(m_x), m_writer(writer),
          m_finishing(region.output, std::move(writer))
    {
    }

    ~Grabbing()
    {
        // Pictures still being converted hold shared memory of this connection.
        m_conversion.reset();
        if (m_pixmap != XCB_PIXMAP_NONE)
            xcb_free_pixmap(m_x.get(), m_pixmap);
        if (m_redirected)
            xcb_composite_unredirect_window(m_x.get(), m_region.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        if (m_handler)
            m_x.removeEventHandler(m_handler);
        stopWatchingRepaints();
        m_x.flush();
    }

    // Waits a little for the server's reports and reads them as they come: the repaints
    // seen while waiting to begin are timed by their arrival.
    void listen()
    {
        m_x.dispatchEvents();
        pollfd server{xcb_get_file_descriptor(m_x.get()), POLLIN, 0};
        ::poll(&server, 1, listeningMilliseconds);
        m_x.dispatchEvents();
    }

    // Nothing when a first picture can be had; otherwise why not.
    std::optional<QString> prepare()
    {
        if (const auto broken = m_x.connectionError())
            return QStringLiteral("No connection to the display: ") + AppLog::describe(*broken);
        if (m_region.window != XCB_WINDOW_NONE) {
            if (!m_x.has(XcbExtension::composite))
                return QStringLiteral("The X server cannot record a window by itself (no XComposite)");
            m_redirected = !m_x.check(xcb_composite_redirect_window_checked(m_x.get(), m_region.window,
                                                                           XCB_COMPOSITE_REDIRECT_AUTOMATIC));
            if (!m_redirected)
                return QStringLiteral("The window cannot be recorded");
        } else {
            const xcb_screen_t* screen = m_x.screen();
            m_format = screen ? XcbPixels::format(m_x, screen->root_visual, screen->root_depth) : std::nullopt;
            if (!m_format)
                return QStringLiteral("The screen's pixel format is not supported");
        }
        if (m_region.showsClicks) {
            m_handler = m_x.addEventHandler([this](const xcb_generic_event_t& event) { take(event); });
            m_x.selectRootInput(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
        }
        watchRepaints();
        // Every shared segment and pooled frame is made, and its memory touched, now: the
        // first frames would otherwise each be late by that much.
        std::vector<QImage> held;
        for (int i = 0; i < SharedPictures::count; ++i) {
            QPoint origin;
            bool busy = false;
            QImage picture = grab(&origin, &busy);
            if (picture.isNull())
                break;
            held.push_back(std::move(picture));
        }
        if (held.empty())
            return QStringLiteral("The screen cannot be read");
        if (!m_finishing.warm(held))
            return QStringLiteral("Not enough memory for the recording");
        m_conversion = std::make_unique<SerialQueue>(QStringLiteral("com.fenwold.quillmere.recording.convert"));
        // Grabbing and conversion go ahead of other programs' work: a frame they take late
        // is a frame the movie lacks. The writer logs how raising went.
        m_conversion->post([] { ThreadPriority().raise(ProcessThreads::current()); });
        ThreadPriority().raise(ProcessThreads::current());
        return std::nullopt;
    }

    void run(const std::atomic<bool>& running)
    {
        // The writer's rate: lower than the region's when its encoder holds no more.
        int rate = m_writer->framesPerSecond();
        // The ticks keep half a period away from the screen's own repaints when it keeps a
        // steady phase (an animation, a video, a compositor's frames): a tick a little late
        // then still catches the picture it was meant for.
        m_x.dispatchEvents();
        RepaintPhase phase(double(HostClock::second) / rate);
        for (const qint64 time : m_repaints)
            phase.add(time);
        stopWatchingRepaints();
        const qint64 now = HostClock::now();
        const auto aside = phase.tickAfter(now);
        if (aside)
            AppLog(LogCategory::capture).info(QStringLiteral("Ticks kept half a frame from the screen's repaints"));
        FramePacer pacer(aside.value_or(now), rate, HostClock::second);
        qint64 lastPicture = pacer.due();
        bool reportedLoss = false;
        while (running) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::max<qint64>(0, pacer.due() - HostClock::now())));
            if (!running)
                break;
            const qint64 time = HostClock::now();
            // A wake-up later than a whole period (a loaded machine) loses the ticks it
            // overtook: stamping the picture with the first of them would put it ahead of its
            // sound by as much as the thread was late.
            for (int lost = pacer.catchUp(time); lost > 0; --lost)
                m_writer->countDroppedFrame();
            // Stamped with its tick, even when taken late: the movie's pictures then lie on
            // its frame rate's steps, one step apart or whole steps where ticks were lost.
            if (frame(pacer.due())) {
                lastPicture = time;
            } else if (!reportedLoss && time - lastPicture > lostWindowMicroseconds) {
                reportedLoss = true;
                m_writer->captureStopped(QStringLiteral("The recorded window is gone"));
            }
            for (int lost = pacer.advance(HostClock::now()); lost > 0; --lost)
                m_writer->countDroppedFrame();
            // Halved when the encoder fell behind: the new ticks go on from the next one, a
            // whole number of the movie's steps apart.
            if (const int now = m_writer->framesPerSecond(); now != rate) {
                rate = now;
                pacer = FramePacer(pacer.due(), rate, HostClock::second);
            }
        }
    }

private:
    // False when no picture could be had; a tick dropped because conversion is behind is
    // counted and is no loss of the window.
    bool frame(qint64 time)
    {
        m_x.dispatchEvents();
        if (m_inConversion >= maxPicturesInConversion) {
            m_writer->countDroppedFrame();
            return true;
        }
        Grab shot;
        bool busy = false;
        shot.picture = grab(&shot.origin, &busy);
        if (busy) {
            m_writer->countDroppedFrame();
            return true;
        }
        if (shot.picture.isNull())
            return false;
        shot.time = time;
        if (m_region.showsCursor || m_pressedAt)
            shot.cursor = CursorDrawing::current(m_x);
        if (m_pressedAt && shot.cursor) {
            shot.press = shot.cursor->position;
            shot.pressTime = *m_pressedAt;
        }
        m_pressedAt.reset();
        if (!m_region.showsCursor)
            shot.cursor.reset();
        ++m_inConversion;
        m_conversion->post([this, shot = std::move(shot)]() mutable {
            m_finishing.take(std::move(shot));
            --m_inConversion;
        });
        return true;
    }

    // A null picture when none could be had (`busy`: every shared segment is still held).
    QImage grab(QPoint* origin, bool* busy)
    {
        if (m_region.window == XCB_WINDOW_NONE) {
            *origin = m_region.rootRect.topLeft();
            return read(m_x.root(), m_region.rootRect, *m_format, busy).value_or(QImage());
        }
        return grabWindow(origin, busy);
    }

    // Straight into shared memory when the server and its pixels allow, else a copy.
    std::optional<QImage> read(xcb_drawable_t drawable, const QRect& rect, const PixelFormat& format, bool* busy)
    {
        *busy = false;
        if (m_shared.isUsable() && SharedPictures::takes(format)) {
            auto shared = m_shared.grab(drawable, rect, format, busy);
            if (shared.hasValue())
                return *busy ? std::optional<QImage>(QImage()) : std::optional<QImage>(std::move(shared).value());
            if (m_shared.isUsable())
                return std::nullopt;
        }
        auto copied = m_grabber.grab(drawable, rect, format);
        if (!copied.hasValue())
            return std::nullopt;
        return std::move(copied).value();
    }

    // The window's own picture, whatever covers it; its pixmap is named again when its
    // size changed (the server then made a new one).
    QImage grabWindow(QPoint* origin, bool* busy)
    {
        xcb_connection_t* c = m_x.get();
        const auto geometryCookie = xcb_get_geometry(c, m_region.window);
        const auto positionCookie = xcb_translate_coordinates(c, m_region.window, m_x.root(), 0, 0);
        const auto geometry = m_x.reply(xcb_get_geometry_reply, geometryCookie);
        const auto position = m_x.reply(xcb_translate_coordinates_reply, positionCookie);
        if (!geometry || !position)
            return {};
        const int border = geometry->border_width;
        const QSize size(geometry->width + 2 * border, geometry->height + 2 * border);
        *origin = QPoint(position->dst_x - border, position->dst_y - border);
        if (m_pixmap == XCB_PIXMAP_NONE || size != m_pixmapSize) {
            if (m_pixmap != XCB_PIXMAP_NONE)
                xcb_free_pixmap(c, m_pixmap);
            m_pixmap = xcb_generate_id(c);
            if (m_x.check(xcb_composite_name_window_pixmap_checked(c, m_region.window, m_pixmap))) {
                m_pixmap = XCB_PIXMAP_NONE;
                return {};
            }
            m_pixmapSize = size;
            const auto attributes = m_x.reply(xcb_get_window_attributes_reply,
                                              xcb_get_window_attributes(c, m_region.window));
            m_format = attributes ? XcbPixels::format(m_x, attributes->visual, geometry->depth) : std::nullopt;
        }
        if (!m_format)
            return {};
        auto picture = read(m_pixmap, QRect(QPoint(), size), *m_format, busy);
        if (!picture) {
            // Named again next time: the window may have been unmapped and mapped anew.
            xcb_free_pixmap(c, m_pixmap);
            m_pixmap = XCB_PIXMAP_NONE;
            return {};
        }
        return *picture;
    }

    // Repaints of what is recorded, as the server's damage reports, until run() begins.
    void watchRepaints()
    {
        if (!m_x.has(XcbExtension::damage))
            return;
        m_damage = xcb_generate_id(m_x.get());
        const xcb_drawable_t drawable = m_region.window != XCB_WINDOW_NONE ? m_region.window : m_x.root();
        xcb_damage_create(m_x.get(), m_damage, drawable, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        const uint8_t notify = m_x.firstEvent(XcbExtension::damage) + XCB_DAMAGE_NOTIFY;
        m_damageHandler = m_x.addEventHandler([this, notify](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != notify)
                return;
            const auto& damage = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
            const QRect area(damage.area.x, damage.area.y, damage.area.width, damage.area.height);
            if (damage.damage != m_damage || (m_region.window == XCB_WINDOW_NONE && !area.intersects(m_region.rootRect)))
                return;
            // Timed as it arrives (see listen()): the server's own stamp is the time of its last
            // input, not of the drawing.
            m_repaints.push_back(HostClock::now());
            while (m_repaints.size() > 1000)
                m_repaints.pop_front();
        });
    }

    void stopWatchingRepaints()
    {
        if (m_damageHandler)
            m_x.removeEventHandler(m_damageHandler);
        m_damageHandler = 0;
        if (m_damage)
            xcb_damage_destroy(m_x.get(), m_damage);
        m_damage = 0;
        m_repaints.clear();
    }

    void take(const xcb_generic_event_t& event)
    {
        if ((event.response_type & 0x7f) != XCB_GE_GENERIC)
            return;
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (generic.extension != m_x.majorOpcode(XcbExtension::xinput)
            || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            return;
        const auto& press = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        // Buttons 1 to 3; 4 to 7 are the wheel.
        if (press.detail >= 1 && press.detail <= 3)
            m_pressedAt = HostClock::now();
    }

    XcbConnection m_x;
    const CaptureRegion m_region;
    ImageGrabber m_grabber;
    SharedPictures m_shared;
    std::shared_ptr<RecordingWriter> m_writer;
    std::optional<PixelFormat> m_format;
    bool m_redirected = false;
    xcb_pixmap_t m_pixmap = XCB_PIXMAP_NONE;
    QSize m_pixmapSize;
    int m_handler = 0;
    xcb_damage_damage_t m_damage = 0;
    int m_damageHandler = 0;
    std::deque<qint64> m_repaints;  // host times of the latest repaints
    std::optional<qint64> m_pressedAt;
    std::atomic<int> m_inConversion{0};
    Finishing m_finishing;  // conversion thread only, once prepare() has warmed it
    std::unique_ptr<SerialQueue> m_conversion;  // ends first: its work uses the members above
};

std::unique_ptr<ScreenCaptureLoop> ScreenCaptureLoop::start(const QByteArray& displayName, const CaptureRegion& region,
                                                            std::shared_ptr<RecordingWriter> writer, QString* error)
{
    std::unique_ptr<ScreenCaptureLoop> loop(new ScreenCaptureLoop);
    std::promise<std::optional<QString>> prepared;
    auto ready = prepared.get_future();
    ScreenCaptureLoop* self = loop.get();  // outlives the thread: its destructor waits for it
    loop->m_thread.reset(QThread::create(
        [displayName, region, writer = std::move(writer), self, prepared = std::move(prepared)]() mutable {
            // The connection is made here: its events belong to this thread.
            Grabbing grabbing(displayName, region, std::move(writer));
            const auto failure = grabbing.prepare();
            prepared.set_value(failure);
            if (!failure && self->awaitBegin([&grabbing] { grabbing.listen(); }))
                grabbing.run(self->m_running);
        }));
    loop->m_thread->setObjectName(QStringLiteral("com.fenwold.quillmere.recording.screen"));
    loop->m_thread->start();
    if (const auto failure = ready.get()) {
        *error = *failure;
        return nullptr;  // the thread has ended on its own; the destructor waits for it
    }
    return loop;
}

void ScreenCaptureLoop::begin()
{
    {
        std::lock_guard guard(m_mutex);
        m_begun = true;
    }
}

bool ScreenCaptureLoop::awaitBegin(const std::function<void()>& meanwhile)
{
    for (;;) {
        {
            std::lock_guard guard(m_mutex);
            if (m_begun || !m_running)
                return m_running;
        }
        meanwhile();
    }
}

ScreenCaptureLoop::~ScreenCaptureLoop()
{
    {
        std::lock_guard guard(m_mutex);
        m_running = false;
    }
    if (m_thread)
        m_thread->wait();
}

} // namespace tarnwick
