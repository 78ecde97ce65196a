/*
 * Holds a set-up's choices and turns changes to them into signals. A chosen microphone goes
 * through listen() to the monitor, whose levels come back through setLevel(). Both listen() and
 * the monitor's callback heed m_listening, so setListening(true) must come before listen(); the
 * flag by itself neither starts nor stops the monitor.
 */
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

MicrophoneChoices MicrophoneChoices::current()
{
    return {Microphones::all(), Microphones::defaultName(), Microphones::isAllowed()};
}

int RecordingSetupModel::nearest(double points)
{
    // Real geometry is finite; anything else shows as no size at all.
    if (!std::isfinite(points))
        return 0;
    // Converting a double beyond int's range is undefined, so it is bounded first: 1e12 becomes
    // the largest int, while 100.5 just rounds to 101.
    const double bounded = std::clamp(points, double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()));
    return int(std::lround(bounded));
}

RecordingSetupModel::RecordingSetupModel(Size size, bool editableSize, const RecordingSettings& settings,
                                         MicrophoneChoices choices, MicrophoneLevelMonitoring::Factory makeMonitor)
    : m_width(nearest(size.width)),
      m_height(nearest(size.height)),
      m_editableSize(editableSize),
      m_systemAudio(settings.recordsSystemAudio),
      m_clicks(settings.showsClicks),
      m_cursor(settings.showsCursor),
      m_makesGIF(settings.recordsGIF),
      m_choices(std::move(choices)),
      m_makeMonitor(std::move(makeMonitor))
{
    // A microphone without a stored id becomes an empty string, since an unset m_microphone
    // already means no microphone.
    if (settings.recordsMicrophone)
        m_microphone = settings.microphoneID.value_or(QString(""));
}

RecordingSetupModel::~RecordingSetupModel() = default;

void RecordingSetupModel::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit sizeChanged();
}

void RecordingSetupModel::setHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit sizeChanged();
}

void RecordingSetupModel::setMicrophone(const std::optional<QString>& microphone)
{
    // Taken before the assignment. listen() then runs ahead of the signal, so while listening,
    // receivers find the level already reset.
    const bool changed = microphone != m_microphone;
    m_microphone = microphone;
    listen();
    if (changed)
        emit microphoneChanged();
}

void RecordingSetupModel::setLevel(float level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

namespace {

// Tells whether the value differed, so that the option setters emit only on a real change.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void RecordingSetupModel::setSystemAudio(bool on)
{
    if (assign(m_systemAudio, on))
        emit optionsChanged();
}

void RecordingSetupModel::setClicks(bool on)
{
    if (assign(m_clicks, on))
        emit optionsChanged();
}

void RecordingSetupModel::setCursor(bool on)
{
    if (assign(m_cursor, on))
        emit optionsChanged();
}

void RecordingSetupModel::setMakesGIF(bool gif)
{
    if (assign(m_makesGIF, gif))
        emit optionsChanged();
}

namespace {

// For a model made without a monitor: silence.
class NoMonitor final : public MicrophoneLevelMonitoring {
public:
    void listen(const std::optional<QString>&) override { }
    void stop() override { }
};

} // namespace

MicrophoneLevelMonitoring& RecordingSetupModel::monitor()
{
    // Calling an empty factory would throw, so a silent monitor takes its place and callers need
    // no null check.
    if (!m_monitor && !m_makeMonitor)
        m_monitor = std::make_unique<NoMonitor>();
    if (!m_monitor) {
        // Becomes null when the model is destroyed, so a callback kept longer than the model does
        // nothing.
        QPointer<RecordingSetupModel> self(this);
        // A level sent before the monitor stopped may come after: it is dropped.
        m_monitor = m_makeMonitor([self](float level) {
            if (self && self->m_listening)
                self->setLevel(level);
        });
    }
    return *m_monitor;
}

void RecordingSetupModel::listen()
{
    if (!m_listening)
        return;
    // Reset before the switch, so that the former device's level is not shown for the new one.
    setLevel(0);
    if (!m_microphone) {
        monitor().stop();
        return;
    }
    // The monitor knows the default input as no id, the model as an empty one.
    monitor().listen(m_microphone->isEmpty() ? std::nullopt : m_microphone);
}

QString RecordingSetupModel::microphoneName() const
{
    if (!m_microphone)
        return QCoreApplication::translate("Tarnwick_Recording", "No microphone");
    if (m_microphone->isEmpty())
        return m_choices.defaultName.value_or(
            QCoreApplication::translate("Tarnwick_Recording", "System Default Microphone"));
    for (const Microphones::Device& device : m_choices.devices) {
        if (device.id == *m_microphone)
            return device.name;
    }
    // A stored id that is not among the devices, such as that of an unplugged one, is shown as it
    // is.
    return *m_microphone;
}

void RecordingSetupModel::apply(RecordingSettings& settings) const
{
    settings.recordsMicrophone = m_microphone.has_value();
    // Reverses the constructor's mapping: with "a" stored, choosing no microphone leaves "a" in
    // place, while choosing the default input clears it.
    if (m_microphone)
        settings.microphoneID = m_microphone->isEmpty() ? std::nullopt : m_microphone;
    settings.recordsSystemAudio = m_systemAudio;
    settings.showsClicks = m_clicks;
    settings.showsCursor = m_cursor;
    settings.recordsGIF = m_makesGIF;
}

} // namespace tarnwick
