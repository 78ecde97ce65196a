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

#include <QPromise>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <cmath>

namespace tarnwick {

namespace {

// Where the sound servers' threads hand their buffers: to the writer once it exists.
using SoundRoute = std::shared_ptr<std::atomic<RecordingWriter*>>;

SoundCapture::Receiver receiverFor(const SoundRoute& route, RecordingWriter::SoundSource source)
{
    return [route, source](AudioSamples samples) {
        if (RecordingWriter* writer = route->load())
            writer->offerSound(source, std::move(samples));
    };
}

QSize outputSize(double width, double height, double scale, qint64 maxHeight)
{
    return RecordingGeometry::pixelSize(Size{width, height}, scale, int(std::clamp<qint64>(maxHeight, 0, 1 << 16)));
}

} // namespace

struct LiveScreenRecorder::Session {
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
    ~Session() { endCapture(); }
};

LiveScreenRecorder::LiveScreenRecorder(XcbConnection& x)
    : m_x(x)
{
}

LiveScreenRecorder::~LiveScreenRecorder() = default;

CaptureResult<CaptureRegion> LiveScreenRecorder::region(const RecordingOptions& options) const
{
    const RecordingSettings& settings = options.settings;
    CaptureRegion region;
    region.framesPerSecond = int(std::clamp<qint64>(settings.framesPerSecond, 1, 240));
    region.showsCursor = settings.showsCursor;
    region.showsClicks = settings.showsClicks;
    const ScreenLayout layout = ScreenLayout::current(m_x);
    const QRect screen = m_x.screen() ? QRect(0, 0, m_x.screen()->width_in_pixels, m_x.screen()->height_in_pixels)
                                      : QRect();
    return std::visit(
        Overloaded{
            [&](const RecordingTarget::Display& d) -> CaptureResult<CaptureRegion> {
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
                const auto top = LiveScreenCapturer::topLevel(m_x, w.window.id);
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !top)
                    return CaptureError::windowNotFound();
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

QCoro::Task<std::optional<CaptureError>> LiveScreenRecorder::start(RecordingOptions options, Events events)
{
    if (m_session || m_starting)
        co_return CaptureError::captureFailed(QStringLiteral("A recording is already running"));
    auto region = this->region(options);
    if (!region)
        co_return region.error();
    RecordingSettings settings = options.settings;
    auto session = std::make_unique<Session>();
    session->size = region->output;
    const SoundRoute route = std::make_shared<std::atomic<RecordingWriter*>>(nullptr);
    // Told to the owner once capture runs, not only logged: the user asked for that sound.
    std::vector<RecordingEvent> missingSound;
    const auto soundMissing = [&](RecordingEvent::SoundUnavailable::Source source, const QString& what,
                                  const QString& reason) {
        m_log.warn(QStringLiteral("Recording without ") + what + QStringLiteral(": ") + reason);
        missingSound.push_back(RecordingEvent{RecordingEvent::SoundUnavailable{source, reason}});
    };
    if (settings.recordsSystemAudio) {
        auto opened = SoundCapture::open(SoundCapture::defaultMonitor(), settings.mono ? 1 : 2,
                                         receiverFor(route, RecordingWriter::SoundSource::system));
        if (!opened.capture)
            soundMissing(RecordingEvent::SoundUnavailable::Source::system, QStringLiteral("system sound"), opened.error);
        session->systemSound = std::move(opened.capture);
        settings.recordsSystemAudio = session->systemSound != nullptr;
    }
    if (settings.recordsMicrophone) {
        const auto source = Microphones::source(settings.microphoneID);
        if (source) {
            auto opened = SoundCapture::open(*source, 1, receiverFor(route, RecordingWriter::SoundSource::microphone));
            if (!opened.capture)
                soundMissing(RecordingEvent::SoundUnavailable::Source::microphone, QStringLiteral("the microphone"),
                             opened.error);
            session->microphone = std::move(opened.capture);
        } else {
            soundMissing(RecordingEvent::SoundUnavailable::Source::microphone, QStringLiteral("the microphone"),
                         QStringLiteral("there is none"));
        }
        settings.recordsMicrophone = session->microphone != nullptr;
    }
    session->writer = std::make_shared<RecordingWriter>(options.fileURL, region->output.width(),
                                                        region->output.height(), settings, SoundCapture::sampleRate,
                                                        events);
    route->store(session->writer.get());
    // The encoders' start-up is over before the first frame is due, not paid with frames;
    // the screen's side readies itself meanwhile. A stop or cancel meanwhile ends it early.
    auto ready = std::make_shared<QPromise<void>>();
    ready->start();
    QFuture<void> prepared = ready->future();
    const CancellationToken stopped;
    session->writer->prepare([ready] { ready->finish(); }, stopped);
    QString error;
    session->screen = ScreenCaptureLoop::start(m_x.displayName(), region.value(), session->writer, &error);
    if (!session->screen)
        co_return CaptureError::captureFailed(error);
    auto over = std::make_shared<QPromise<void>>();
    over->start();
    m_starting = Starting{stopped, over->future()};
    co_await prepared;
    if (stopped.isCancelled()) {
        session.reset();
        m_starting.reset();
        over->finish();
        co_return CaptureError::captureFailed(QStringLiteral("The recording was stopped before it began"));
    }
    m_starting.reset();
    over->finish();
    session->screen->begin();
    m_session = std::move(session);
    m_log.info(QStringLiteral("Recording %1\u00d7%2 started").arg(region->output.width()).arg(region->output.height()));
    for (const RecordingEvent& event : missingSound)
        events(event);
    co_return std::nullopt;
}

// A stop or cancel while the encoders warm up: the start ends without a recording, and this
// returns once it has.
QCoro::Task<> LiveScreenRecorder::abandonStart()
{
    const Starting starting = *m_starting;
    starting.stop.cancel();
    co_await starting.over;
}

void LiveScreenRecorder::pause()
{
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
    const qint64 at = HostClock::now();
    std::unique_ptr<Session> session = std::move(m_session);
    session->endCapture();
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

QCoro::Task<> LiveScreenRecorder::cancel()
{
    if (!m_session && m_starting)
        co_await abandonStart();
    if (!m_session)
        co_return;
    std::unique_ptr<Session> session = std::move(m_session);
    session->endCapture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    session->writer->reset([done] { done->finish(); });
    co_await finished;
}

} // namespace tarnwick
