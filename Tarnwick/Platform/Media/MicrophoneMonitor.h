#pragma once

#include "Tarnwick/Platform/Media/AudioLevelMeter.h"
#include "Tarnwick/Platform/Media/AudioSamples.h"
#include "Tarnwick/Platform/Media/SerialQueue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick {

class SoundCapture;

// A live level meter for one microphone outside any recording, for a panel that shows the
// user the microphone responds. The sound server is asked on a queue of its own, so the
// caller's thread never waits for it; levels come at most ten times a second of sound, each
// on the thread the monitor lives on. Missing access, a missing device and a device that
// cannot be opened all mean silence: no level, no message.
class MicrophoneMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr auto queueLabel = "com.fenwold.quillmere.micmonitor";
    using Levels = std::function<void(float level)>;

    explicit MicrophoneMonitor(Levels onLevel, QObject* parent = nullptr);
    ~MicrophoneMonitor() override;

    // The chosen microphone, or the default input when none is chosen or it is gone; it
    // takes the place of the one listened to before. Without access or any input it stops.
    void listen(const std::optional<QString>& deviceID);
    void stop();

private:
    // On the sound server's thread.
    void measure(const AudioSamples& samples);

    const Levels m_onLevel;
    std::mutex m_meterMutex;
    AudioLevelMeter m_meter;  // under the mutex: one capture may follow another
    std::unique_ptr<SoundCapture> m_capture;  // queue only
    SerialQueue m_queue{QString::fromLatin1(queueLabel)};  // last: it ends before the rest goes
};

} // namespace tarnwick
