/*
 * Records the screen with optional sound by readying a session early and beginning it late.
 * Options become a capture region, then open() builds the sound captures, the writer and the
 * screen loop, and the encoders warm up. start() takes over a prepared session that serves, or
 * opens one, waits for the warm-up and begins. m_starting marks that wait and m_session the
 * running recording; the other calls choose their path by these two. Captures feed the writer from
 * other threads, so stop() and cancel() end them before the writer finishes or is reset.
 */
#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Core/Geometry/RecordingGeometry.h"
#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/Microphones.h"
#include "Tarnwick/Platform/Media/RecordingWriter.h"
#include "Tarnwick/Platform/Media/SoundCapture.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QFileInfo>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <atomic>
#include <mutex>
#include <cmath>

namespace tarnwick {

namespace {

// Where the sound servers' threads hand their buffers: to the writer once it exists.
using SoundRoute = std::shared_ptr<std::atomic<RecordingWriter*>>;

SoundCapture::Receiver receiverFor(const SoundRoute& route, RecordingWriter::SoundSource source)
{
    // The route is captured by value, so the atomic lives as long as the receiver. Samples that
    // arrive while it still holds null are dropped.
    return [route, source](AudioSamples samples) {
        if (RecordingWriter* writer = route->load())
            writer->offerSound(source, std::move(samples));
    };
}

QSize outputSize(double width, double height, double scale, qint64 maxHeight)
{
    // The limit is clamped before it is narrowed to int: a setting of 5,000,000,000 becomes 65,536
    // instead of wrapping, and a negative one becomes 0.
    return RecordingGeometry::pixelSize(Size{width, height}, scale, int(std::clamp<qint64>(maxHeight, 0, 1 << 16)));
}

} // namespace

// Where the writer's events go: to the owner of the recording once it has begun; a session
// prepared ahead has no owner yet.
class LiveScreenRecorder::EventRelay {
public:
    void setTarget(Events events)
    {
        // Shares the lock with delivery, so once this returns no event is still running in the
        // previous target.
        std::lock_guard guard(m_mutex);
        m_events = std::move(events);
    }
    void operator()(const RecordingEvent& event) const
    {
        // The handler runs with the lock held, so it must not call back into this relay on the
        // same thread: the mutex is not recursive.
        std::lock_guard guard(m_mutex);
        if (m_events)
            m_events(event);
    }

private:
    mutable std::mutex m_mutex;
    Events m_events;
};

struct LiveScreenRecorder::Session {
    std::shared_ptr<EventRelay> relay = std::make_shared<EventRelay>();
    // The sound receivers reach the writer through a raw pointer in the route, so this reference
    // has to outlast both sound captures.
    std::shared_ptr<RecordingWriter> writer;
    std::unique_ptr<SoundCapture> systemSound;
    std::unique_ptr<SoundCapture> microphone;
    std::unique_ptr<ScreenCaptureLoop> screen;
    QSize size;

    // Capture ends; the writer stays for finishing or resetting.
    void endCapture()
    {
        screen.reset();
        systemSound.reset();
        microphone.reset();
    }
    // Ends the captures while the writer member is still alive; no receiver is then left with a
    // pointer to a destroyed writer.
    ~Session() { endCapture(); }
};

LiveScreenRecorder::Opened::Opened() = default;
LiveScreenRecorder::Opened::Opened(Opened&&) noexcept = default;
LiveScreenRecorder::Opened& LiveScreenRecorder::Opened::operator=(Opened&&) noexcept = default;
// A moved-from Opened has no session and cancels nothing. That is why start() can take the session
// out and let the rest go without ending what it began.
LiveScreenRecorder::Opened::~Opened()
{
    // A warm-up still running ends at its next picture instead of finishing for nobody.
    if (session)
        stop.cancel();
}

LiveScreenRecorder::LiveScreenRecorder(XcbConnection& x)
    : m_x(x)
{
}

// Defined here because the deleters of the owned pointers need the complete Session, which the
// header only declares.
LiveScreenRecorder::~LiveScreenRecorder() = default;

CaptureResult<CaptureRegion> LiveScreenRecorder::region(const RecordingOptions& options) const
{
    const RecordingSettings& settings = options.settings;
    CaptureRegion region;
    region.framesPerSecond = int(std::clamp<qint64>(settings.framesPerSecond, 1, 240));
    region.showsCursor = settings.showsCursor;
    region.showsClicks = settings.showsClicks;
    const ScreenLayout layout = ScreenLayout::current(m_x);
    // Without a screen this is an empty rectangle, and an area target then ends in the "not on the
    // screen" failure below.
    const QRect screen = m_x.screen() ? QRect(0, 0, m_x.screen()->width_in_pixels, m_x.screen()->height_in_pixels)
                                      : QRect();
    return std::visit(
        Overloaded{
            [&](const RecordingTarget::Display& d) -> CaptureResult<CaptureRegion> {
                // The layout is read afresh, so a display that was unplugged after the options
                // were made is found missing here.
                const auto monitor = layout.monitor(d.display.id);
                if (!monitor)
                    return CaptureError::displayNotFound();
                region.rootRect = monitor->rootRect.intersected(screen);
                region.output = outputSize(d.display.frame.width(), d.display.frame.height(), d.display.scale,
                                           settings.maxHeight);
                return region;
            },
            [&](const RecordingTarget::Area& a) -> CaptureResult<CaptureRegion> {
                if (!layout.monitor(a.on.id))
                    return CaptureError::displayNotFound();
                const QPoint corner = ScreenLayout::rootPixel(layout.toRoot(a.rect.origin()));
                const double scale = std::max(1.0, a.on.scale);
                // Points become root pixels, rounded to the nearest: 100.5 by 50 at scale 1.5
                // gives 150.75 by 75, so 151 by 75. The part beyond the screen's edge is then cut
                // off.
                region.rootRect = QRect(corner, QSize(int(std::lround(a.rect.width() * scale)),
                                                      int(std::lround(a.rect.height() * scale))))
                                      .intersected(screen);
                if (region.rootRect.isEmpty())
                    return CaptureError::captureFailed(QStringLiteral("The area is not on the screen"));
                region.output = outputSize(a.rect.width(), a.rect.height(), a.on.scale, settings.maxHeight);
                return region;
            },
            [&](const RecordingTarget::Window& w) -> CaptureResult<CaptureRegion> {
                const auto attributes = m_x.reply(xcb_get_window_attributes_reply,
                                                  xcb_get_window_attributes(m_x.get(), w.window.id));
                // The given window may sit inside another one, such as a window manager's frame.
                // Its top-level window is what gets measured and captured.
                const auto top = LiveScreenCapturer::topLevel(m_x, w.window.id);
                // Viewable means that the window and all its ancestors are mapped; a minimised or
                // withdrawn window is reported as not found.
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !top)
                    return CaptureError::windowNotFound();
                // X11 gives the size without the border, which therefore counts on both sides: 800
                // wide with a border of 2 comes to 804.
                const auto geometry = m_x.reply(xcb_get_geometry_reply, xcb_get_geometry(m_x.get(), *top));
                if (!geometry)
                    return CaptureError::windowNotFound();
                region.window = *top;
                // The window's own pixels: X11 keeps no other scale for a window.
                region.output = outputSize(geometry->width + 2 * geometry->border_width,
                                           geometry->height + 2 * geometry->border_width, 1, settings.maxHeight);
                return region;
            },
        },
        options.target.value);
}

CaptureResult<LiveScreenRecorder::Opened> LiveScreenRecorder::open(const RecordingOptions& options)
{
    auto region = this->region(options);
    if (!region)
        return region.error();
    Opened opened;
    // The options are kept as they were asked for. Only the copy below loses the sounds that could
    // not be opened, so serves() still matches a request that names them.
    opened.options = options;
    RecordingSettings settings = options.settings;
    auto session = std::make_unique<Session>();
    session->size = region->output;
    // The captures need their receiver before the writer can exist, because the writer's settings
    // depend on which captures opened. The route starts at null and is filled in afterwards.
    const SoundRoute route = std::make_shared<std::atomic<RecordingWriter*>>(nullptr);
    // Told to the owner once capture runs, not only logged: the user asked for that sound.
    const auto soundMissing = [&](RecordingEvent::SoundUnavailable::Source source, const QString& what,
                                  const QString& reason) {
        m_log.warn(QStringLiteral("Recording without ") + what + QStringLiteral(": ") + reason);
        // Kept in the result because the relay has no target yet; start() passes these on once the
        // recording runs.
        opened.missingSound.push_back(RecordingEvent{RecordingEvent::SoundUnavailable{source, reason}});
    };
    if (settings.recordsSystemAudio) {
        auto sound = SoundCapture::open(SoundCapture::defaultMonitor(), settings.mono ? 1 : 2,
                                        receiverFor(route, RecordingWriter::SoundSource::system));
        if (!sound.capture)
            soundMissing(RecordingEvent::SoundUnavailable::Source::system, QStringLiteral("system sound"), sound.error);
        session->systemSound = std::move(sound.capture);
        // The writer is told of this sound only if its capture opened, so it does not expect a
        // track that nothing will feed.
        settings.recordsSystemAudio = session->systemSound != nullptr;
    }
    if (settings.recordsMicrophone) {
        const auto source = Microphones::source(settings.microphoneID);
        if (source) {
            auto sound = SoundCapture::open(*source, 1, receiverFor(route, RecordingWriter::SoundSource::microphone));
            if (!sound.capture)
                soundMissing(RecordingEvent::SoundUnavailable::Source::microphone, QStringLiteral("the microphone"),
                             sound.error);
            session->microphone = std::move(sound.capture);
        } else {
            soundMissing(RecordingEvent::SoundUnavailable::Source::microphone, QStringLiteral("the microphone"),
                         QStringLiteral("there is none"));
        }
        settings.recordsMicrophone = session->microphone != nullptr;
    }
    session->writer = std::make_shared<RecordingWriter>(
        options.fileURL, region->output.width(), region->output.height(), settings, SoundCapture::sampleRate,
        [relay = session->relay](const RecordingEvent& event) { (*relay)(event); });
    // From here on the sound threads reach the writer, even though the recording has not begun.
    route->store(session->writer.get());
    // The encoders' start-up is over before the first frame is due, not paid with frames;
    // the screen's side readies itself meanwhile. A stop or cancel meanwhile ends it early.
    auto ready = std::make_shared<QPromise<void>>();
    ready->start();
    opened.warm = ready->future();
    session->writer->prepare([ready] { ready->finish(); }, opened.stop);
    QString error;
    session->screen = ScreenCaptureLoop::start(m_x.displayName(), region.value(), session->writer, &error);
    // On failure the local session is destroyed on return, which closes the sound captures opened
    // above.
    if (!session->screen)
        return CaptureError::captureFailed(error);
    opened.session = std::move(session);
    return opened;
}

// The file's place may differ, because the writer can be retargeted, but its suffix may not: a
// session prepared for a.mp4 serves b.MP4 but not b.mov.
bool LiveScreenRecorder::serves(const RecordingOptions& prepared, const RecordingOptions& asked)
{
    RecordingOptions same = asked;
    same.fileURL = prepared.fileURL;
    return same == prepared
        && QFileInfo(prepared.fileURL).suffix().compare(QFileInfo(asked.fileURL).suffix(), Qt::CaseInsensitive) == 0;
}

void LiveScreenRecorder::prepare(RecordingOptions options)
{
    if (m_session || m_starting)
        return;
    // Stricter than serves(): here the file must be the same too, otherwise the session is opened
    // anew.
    if (m_prepared && m_prepared->options == options)
        return;
    // The old session goes before the new one is opened, so that two never capture side by side;
    // dropping it also cancels a warm-up still running.
    m_prepared.reset();
    auto opened = open(options);
    if (!opened) {
        // Met again, and reported, when the recording starts.
        m_log.warn(QStringLiteral("The recording could not be readied: ") + logDescription(opened.error()));
        return;
    }
    m_prepared = std::make_unique<Opened>(std::move(opened).value());
}

QCoro::Task<std::optional<CaptureError>> LiveScreenRecorder::start(RecordingOptions options, Events events)
{
    if (m_session || m_starting)
        co_return CaptureError::captureFailed(QStringLiteral("A recording is already running"));
    Opened opened;
    if (m_prepared && serves(m_prepared->options, options)) {
        opened = std::move(*m_prepared);
        m_prepared.reset();
        // The prepared session was opened for another path, so its writer is pointed at the one
        // now asked for.
        if (opened.options.fileURL != options.fileURL)
            opened.session->writer->retarget(options.fileURL);
    } else {
        m_prepared.reset();
        auto made = open(options);
        if (!made)
            co_return made.error();
        opened = std::move(made).value();
    }
    // Set before the wait, so that events the writer sends during the warm-up already reach the
    // owner.
    opened.session->relay->setTarget(events);
    auto over = std::make_shared<QPromise<void>>();
    over->start();
    // While this is set, prepare() does nothing, another start() is refused, and stop() or
    // cancel() knows there is a start to abandon.
    m_starting = Starting{opened.stop, over->future()};
    co_await opened.warm;
    std::unique_ptr<Session> session = std::move(opened.session);
    // A cancel may arrive at any moment of the wait, so it is checked after resuming and before
    // capture begins.
    if (opened.stop.isCancelled()) {
        // The session is destroyed and m_starting cleared before the promise is finished, so a
        // stop() or cancel() that waits for it finds the recorder idle.
        session.reset();
        m_starting.reset();
        over->finish();
        co_return CaptureError::captureFailed(QStringLiteral("The recording was stopped before it began"));
    }
    m_starting.reset();
    over->finish();
    session->screen->begin();
    const QSize size = session->size;
    // The session is published before the events below go out, so an owner that asks isRecording()
    // from its handler is told true.
    m_session = std::move(session);
    m_log.info(QStringLiteral("Recording %1\u00d7%2 started").arg(size.width()).arg(size.height()));
    for (const RecordingEvent& event : opened.missingSound)
        events(event);
    co_return std::nullopt;
}

// A stop or cancel while the encoders warm up: the start ends without a recording, and this
// returns once it has.
QCoro::Task<> LiveScreenRecorder::abandonStart()
{
    // A copy, because start() clears m_starting while this coroutine is suspended.
    const Starting starting = *m_starting;
    starting.stop.cancel();
    co_await starting.over;
}

void LiveScreenRecorder::pause()
{
    // Without a session this does nothing, so a pause during the warm-up is not remembered.
    if (m_session)
        m_session->writer->setPaused(true, HostClock::now());
}

void LiveScreenRecorder::resume()
{
    if (m_session)
        m_session->writer->setPaused(false, HostClock::now());
}

void LiveScreenRecorder::restart()
{
    if (m_session) {
        // The captures run on and only the writer begins again. Nothing waits for the encoders
        // here, unlike in start().
        m_session->writer->reset();
        m_session->writer->prepare();
    }
}

QCoro::Task<Result<RecordedVideo, CaptureError>> LiveScreenRecorder::stop()
{
    if (!m_session && m_starting) {
        co_await abandonStart();
        co_return CaptureError::captureFailed(QStringLiteral("No frames were recorded"));
    }
    if (!m_session)
        co_return CaptureError::captureFailed(QStringLiteral("No recording is running"));
    // Taken before any waiting, so the time spent on late sound and on finishing does not lengthen
    // the recording.
    const qint64 at = HostClock::now();
    // Taken out of the member before the first suspension: a second stop() in the meantime is told
    // that no recording is running.
    std::unique_ptr<Session> session = std::move(m_session);
    session->writer->endAt(at);
    // Only the screen ends at once. The sound captures stay open so that soundDelivered() can wait
    // for what they still owe.
    session->screen.reset();
    co_await soundDelivered(*session, at);
    session->endCapture();
    // Shared with the callback, which stores the outcome before it finishes the promise; the value
    // is therefore there when the wait ends.
    auto result = std::make_shared<std::optional<Result<RecordedVideo, CaptureError>>>();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    session->writer->finish(at, [result, done](Result<RecordedVideo, CaptureError> outcome) {
        *result = std::move(outcome);
        done->finish();
    });
    co_await finished;
    if (result->has_value() && (*result)->hasValue()) {
        const RecordingStatistics& s = (**result)->statistics;
        m_log.info(QStringLiteral("Recording finished: %1 s, %2 frames written, %3 dropped")
                       .arg((**result)->duration, 0, 'f', 2)
                       .arg(s.framesWritten)
                       .arg(s.framesDropped));
    }
    co_return std::move(**result);
}

// Sound taken before the stop may still be on its way: a source that renders in bursts hands
// its last burst over a while later. It is waited for, as long as the source has shown itself
// to lag at most, and not longer than soundWaitLimit.
QCoro::Task<> LiveScreenRecorder::soundDelivered(const Session& session, qint64 at)
{
    const auto waitingFor = [&](const SoundCapture* capture) {
        // A sound that is not recorded, or that has already delivered up to the stop, needs no
        // waiting.
        if (!capture || capture->deliveredUntil() >= at)
            return false;
        // A source that has lagged 100,000 is waited for until 350,000 after the stop; one that
        // has lagged 5,000,000 is held to the limit of 3,000,000.
        const qint64 patience = std::min(capture->lateness() + soundWaitSlack, soundWaitLimit);
        return HostClock::now() < at + patience;
    };
    // Asked again every 10 ms, as a suspended coroutine, so the thread stays free. The sources
    // share one deadline base, `at`, so their waits overlap and do not add up.
    while (waitingFor(session.systemSound.get()) || waitingFor(session.microphone.get()))
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

QCoro::Task<> LiveScreenRecorder::cancel()
{
    m_prepared.reset();
    if (!m_session && m_starting)
        co_await abandonStart();
    // An abandoned start leaves no session, so the call normally ends here after that wait.
    if (!m_session)
        co_return;
    std::unique_ptr<Session> session = std::move(m_session);
    // The captures close first, so that no picture or sound reaches the writer after its reset.
    session->endCapture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    session->writer->reset([done] { done->finish(); });
    co_await finished;
}

} // namespace tarnwick
