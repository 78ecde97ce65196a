#pragma once

#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Platform/Media/Microphones.h"
#include "Tarnwick/Recording/Setup/MicrophoneLevelMonitoring.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarnwick {

// The sound inputs as they were when a set-up began; the list is not refreshed while it is up.
struct MicrophoneChoices {
    QList<Microphones::Device> devices;
    std::optional<QString> defaultName;
    bool allowed = false;

    // The sound server's, now.
    static MicrophoneChoices current();
};

// The choices of one recording's set-up: its size, microphone (with a live level), sound,
// pointer and GIF. It starts from the stored settings and writes the choices back only
// through apply(). A write of the value held notifies nobody. Main thread.
class RecordingSetupModel final : public QObject {
    Q_OBJECT

public:
    // size in points, taken to whole points (halves away from zero).
    RecordingSetupModel(Size size, bool editableSize, const RecordingSettings& settings, MicrophoneChoices choices,
                        MicrophoneLevelMonitoring::Factory makeMonitor);
    ~RecordingSetupModel() override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool editableSize() const { return m_editableSize; }
    // None: no microphone; empty: the default input; else a device's id.
    const std::optional<QString>& microphone() const { return m_microphone; }
    float level() const { return m_level; }
    bool systemAudio() const { return m_systemAudio; }
    bool clicks() const { return m_clicks; }
    bool cursor() const { return m_cursor; }
    bool makesGIF() const { return m_makesGIF; }
    const MicrophoneChoices& microphones() const { return m_choices; }
    bool isListening() const { return m_listening; }

    void setWidth(int width);
    void setHeight(int height);
    // Every assignment, an equal one too, restarts the level monitor for the device.
    void setMicrophone(const std::optional<QString>& microphone);
    void setLevel(float level);
    void setSystemAudio(bool on);
    void setClicks(bool on);
    void setCursor(bool on);
    void setMakesGIF(bool gif);
    void setListening(bool listening) { m_listening = listening; }

    // Restarts the monitor on the chosen device, or stops it without one; nothing while not
    // listening. The level goes back to 0 first.
    void listen();
    // Made on first use.
    MicrophoneLevelMonitoring& monitor();

    // The chip's text for the chosen microphone.
    QString microphoneName() const;
    // Microphone, sound, clicks, cursor and GIF; nothing else. The last device chosen is
    // kept while the microphone is off.
    void apply(RecordingSettings& settings) const;

    static int nearest(double points);

signals:
    void sizeChanged();
    void microphoneChanged();
    void levelChanged();
    void optionsChanged();

private:
    int m_width;
    int m_height;
    const bool m_editableSize;
    std::optional<QString> m_microphone;
    float m_level = 0;
    bool m_systemAudio;
    bool m_clicks;
    bool m_cursor;
    bool m_makesGIF;
    MicrophoneChoices m_choices;
    MicrophoneLevelMonitoring::Factory m_makeMonitor;
    std::unique_ptr<MicrophoneLevelMonitoring> m_monitor;
    bool m_listening = false;
};

} // namespace tarnwick
