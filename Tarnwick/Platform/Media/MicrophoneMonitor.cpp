#include "Tarnwick/Platform/Media/MicrophoneMonitor.h"

#include "Tarnwick/Platform/Media/Microphones.h"
#include "Tarnwick/Platform/Media/SoundCapture.h"

#include <QMetaObject>

namespace tarnwick {

MicrophoneMonitor::MicrophoneMonitor(Levels onLevel, QObject* parent)
    : QObject(parent), m_onLevel(std::move(onLevel))
{
}

MicrophoneMonitor::~MicrophoneMonitor()
{
    // The queue ends first and closes the capture: no report comes after this object.
    stop();
}

void MicrophoneMonitor::listen(const std::optional<QString>& deviceID)
{
    m_queue.post([this, deviceID] {
        m_capture.reset();
        const auto source = Microphones::isAllowed() ? Microphones::source(deviceID) : std::nullopt;
        if (!source)
            return;
        m_capture = SoundCapture::open(*source, 1, [this](AudioSamples samples) { measure(samples); }).capture;
    });
}

void MicrophoneMonitor::stop()
{
    m_queue.post([this] { m_capture.reset(); });
}

void MicrophoneMonitor::measure(const AudioSamples& samples)
{
    {
        std::lock_guard guard(m_meterMutex);
        if (!m_meter.shouldReport(samples.time))
            return;
    }
    const float level = AudioLevelMeter::peak(samples);
    // Qt drops the call when this object is gone by the time it would run.
    QMetaObject::invokeMethod(
        this, [this, level] {
            if (m_onLevel)
                m_onLevel(level);
        },
        Qt::QueuedConnection);
}

} // namespace tarnwick
