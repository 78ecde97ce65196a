#include "Tarnwick/Platform/X11/LiveAreaCapture.h"

#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"

namespace tarnwick {

LiveAreaCapture::LiveAreaCapture(AreaSourceFactory open, kestrin::Sleeper& sleeper)
    : m_open(std::move(open)), m_sleeper(sleeper)
{
}

LiveAreaCapture::~LiveAreaCapture()
{
    stop();
}

std::optional<CaptureError> LiveAreaCapture::start()
{
    auto frames = std::make_shared<AreaFrames>(m_sleeper);
    auto source = m_open(*frames);
    if (!source)
        return LiveScreenCapturer::mapped(source.error());
    m_frames = std::move(frames);
    m_source = std::move(source).value();
    m_handedOut = 0;
    m_last.reset();
    m_frames->changed();
    return std::nullopt;
}

void LiveAreaCapture::stop()
{
    // The source goes first: it reports to the frames.
    m_source.reset();
    if (m_frames)
        m_frames->stopped();
    m_frames.reset();
}

QCoro::Task<CaptureResult<QImage>> LiveAreaCapture::frame()
{
    if (!m_source) {
        if (auto failed = start())
            co_return *failed;
    }
    const std::shared_ptr<AreaFrames> frames = m_frames;
    m_source->poll();
    if (frames->failure())
        co_return LiveScreenCapturer::mapped(*frames->failure());
    if (frames->number() == m_handedOut) {
        auto waiting = frames->next(m_handedOut, newerWait);
        co_await waiting;
        if (frames->failure())
            co_return LiveScreenCapturer::mapped(*frames->failure());
        // Stopped while waiting: this stream has nothing more to give.
        if (frames != m_frames)
            co_return CaptureError::captureFailed(QStringLiteral("The area stream was stopped"));
    }
    const qint64 number = frames->number();
    // A copy: QCoro's co_return of an lvalue of another type moves from it.
    if (number == m_handedOut && m_last)
        co_return CaptureResult<QImage>(*m_last);
    auto grabbed = m_source->grab();
    if (!grabbed) {
        frames->failed(grabbed.error());
        co_return LiveScreenCapturer::mapped(grabbed.error());
    }
    m_handedOut = number;
    m_last = std::move(grabbed).value();
    co_return CaptureResult<QImage>(*m_last);
}

} // namespace tarnwick
