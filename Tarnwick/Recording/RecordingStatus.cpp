/*
 * Holds the recording's state and signals its changes; the setters store the new value before
 * emitting, so a slot already reads it.
 */
#include "Tarnwick/Recording/RecordingStatus.h"

#include <cmath>

namespace tarnwick {

// 65.7 seconds gives 1:05 and 3725.9 gives 1:02:05; zero, negative and NaN values give 0:00.
QString RecordingStatus::elapsedText(Seconds elapsed)
{
    const qint64 s = elapsed.count() > 0 ? qint64(std::floor(elapsed.count())) : 0;
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void RecordingStatus::setPhase(RecordingPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void RecordingStatus::setElapsed(Seconds elapsed)
{
    if (elapsed == m_elapsed)
        return;
    m_elapsed = elapsed;
    emit elapsedChanged();
}

void RecordingStatus::setMicrophoneLevel(std::optional<float> level)
{
    if (level == m_microphoneLevel)
        return;
    m_microphoneLevel = level;
    emit microphoneLevelChanged();
}

void RecordingStatus::setMicrophoneSilent(bool silent)
{
    if (silent == m_microphoneSilent)
        return;
    m_microphoneSilent = silent;
    emit microphoneSilentChanged();
}

// Goes through the setters, so only fields that differ signal. The phase goes first: a slot on
// phaseChanged can still read the old elapsed time and microphone values.
void RecordingStatus::reset()
{
    setPhase(RecordingPhase::idle);
    setElapsed(Seconds(0));
    setMicrophoneLevel(std::nullopt);
    setMicrophoneSilent(false);
}

} // namespace tarnwick
