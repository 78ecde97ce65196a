#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace tarnwick {

// The sound inputs of the machine as the sound server lists them: its sources, leaving out
// the monitors of its sinks (those are what the speakers play, not microphones).
struct Microphones {
    struct Device {
        QString id;    // the source's name, stored as RecordingSettings::microphoneID
        QString name;  // its description
        friend bool operator==(const Device&, const Device&) = default;
    };

    // Kept from the first call until the server reports a source added, removed or changed
    // (or the server itself went away); empty without a sound server.
    static QList<Device> all();
    // Calls `changed` in `receiver`'s context each time the server reports a source added,
    // removed or changed; all() then reads the list anew.
    static QMetaObject::Connection onChange(QObject* receiver, std::function<void()> changed);
    // Whether the sound server lets us record: it runs and accepts this client.
    static bool isAllowed();
    // The default input's description; nothing when there is none or it is a monitor.
    static std::optional<QString> defaultName();
    // X11 asks nobody: the answer is isAllowed(), without a prompt.
    static QCoro::Task<bool> requestAccess();
    // The device's own rate in Hz: the chosen one, else (no id, or it is gone) the default
    // input's; nothing without any input.
    static std::optional<double> sampleRate(const std::optional<QString>& id);
    // The source a recording takes its microphone from, by the same rule as sampleRate.
    static std::optional<QByteArray> source(const std::optional<QString>& id);
};

size_t qHash(const Microphones::Device& device, size_t seed = 0);

} // namespace tarnwick
