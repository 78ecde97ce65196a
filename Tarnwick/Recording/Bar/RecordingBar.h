#pragma once

#include "Tarnwick/Core/Commands/RecordingCommand.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace tarnwick {

class CircleButton;
class MicrophoneMeter;
class PulsingDot;
class RecordingStatus;
class StopButton;

// The control bar's capsule: the pulsing dot, the elapsed time, the microphone meter while
// the microphone is recorded, Pause or Resume, Restart, Discard and Stop. It follows the
// recording's status and only sends commands.
class RecordingBar final : public QWidget {
    Q_OBJECT

public:
    using Perform = std::function<void(RecordingCommand command)>;

    // margin: clear room around the capsule for its shadow.
    RecordingBar(const RecordingStatus& status, Perform perform, int margin, QWidget* parent = nullptr);

    PulsingDot* dot() const { return m_dot; }
    QLabel* time() const { return m_time; }
    MicrophoneMeter* meter() const { return m_meter; }
    CircleButton* pauseButton() const { return m_pause; }
    CircleButton* restartButton() const { return m_restart; }
    CircleButton* discardButton() const { return m_discard; }
    StopButton* stopButton() const { return m_stop; }

signals:
    // The content's size changed (a longer time, the meter came or went).
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPhase();
    void showTime();
    void showMicrophone();

    QPointer<const RecordingStatus> m_status;
    Perform m_perform;
    int m_margin;
    PulsingDot* m_dot;
    QLabel* m_time;
    MicrophoneMeter* m_meter;
    CircleButton* m_pause;
    CircleButton* m_restart;
    CircleButton* m_discard;
    StopButton* m_stop;
};

} // namespace tarnwick
