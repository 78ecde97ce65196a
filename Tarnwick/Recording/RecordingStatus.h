#pragma once

#include "Tarnwick/Recording/RecordingPhase.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarnwick {

// The observable state of the running recording. The recording controller is its only
// writer; the tray, the router and the control bar read it. A write of the value already
// held notifies nobody. Main thread only.
class RecordingStatus final : public QObject {
    Q_OBJECT

public:
    using Seconds = std::chrono::duration<double>;

    RecordingPhase phase() const { return m_phase; }
    // Recorded time: running segments only, since the stream began or was last restarted.
    Seconds elapsed() const { return m_elapsed; }
    // Absent while the microphone is not recorded.
    std::optional<float> microphoneLevel() const { return m_microphoneLevel; }
    // The recorded microphone has been quiet for more than five seconds.
    bool microphoneSilent() const { return m_microphoneSilent; }

    bool isActive() const { return m_phase != RecordingPhase::idle; }
    QString elapsedText() const { return elapsedText(m_elapsed); }
    // m:ss below an hour, then h:mm:ss; the fraction of a second is dropped.
    static QString elapsedText(Seconds elapsed);

    void setPhase(RecordingPhase phase);
    void setElapsed(Seconds elapsed);
    void setMicrophoneLevel(std::optional<float> level);
    void setMicrophoneSilent(bool silent);
    // Every field back to its first value.
    void reset();

signals:
    void phaseChanged();
    void elapsedChanged();
    void microphoneLevelChanged();
    void microphoneSilentChanged();

private:
    RecordingPhase m_phase = RecordingPhase::idle;
    Seconds m_elapsed{0};
    std::optional<float> m_microphoneLevel;
    bool m_microphoneSilent = false;
};

} // namespace tarnwick
