/*
 * Gives the model a monitor that just logs listen and stop, and keeps the model's level callback
 * so that a test can send levels itself.
 */
#pragma once

#include "Tarnwick/Recording/Setup/MicrophoneLevelMonitoring.h"

#include <QStringList>

#include <memory>

namespace tarnwick::testing {

// Writes down what the model asks of its monitor; the test sends the levels.
struct MonitorLog {
    QStringList calls;
    MicrophoneLevelMonitoring::Levels send;
    int made = 0;

    MicrophoneLevelMonitoring::Factory factory()
    {
        // The factory holds this and each Monitor a reference to it, so the log must stay in place
        // and outlive the model.
        return [this](MicrophoneLevelMonitoring::Levels onLevel) {
            ++made;
            send = std::move(onLevel);
            return std::make_unique<Monitor>(*this);
        };
    }

    class Monitor final : public MicrophoneLevelMonitoring {
    public:
        explicit Monitor(MonitorLog& log) : m_log(log) { }
        void listen(const std::optional<QString>& id) override
        {
            m_log.calls << QStringLiteral("listen ") + id.value_or(QStringLiteral("<default>"));
        }
        void stop() override { m_log.calls << QStringLiteral("stop"); }

    private:
        MonitorLog& m_log;
    };
};

} // namespace tarnwick::testing
