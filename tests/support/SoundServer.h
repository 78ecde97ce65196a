#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

namespace brackwen::testing {

// A PulseAudio of the test's own, set up as the test desktop's: speakers that always play a
// 440 Hz sine, a microphone that says 880 Hz. What the tests beside it play (shutters, tones)
// stays out of what a test records from it. Stopped when the object goes. One that does not
// come up (a busy machine, a server beside it starting) is started again on a socket of its
// own in a fresh folder, a few times.
class SoundServer {
public:
    static constexpr int startAttempts = 4;

    explicit SoundServer(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // True once it answers, with its speakers and microphone the defaults.
    bool isUp() const { return m_up; }
    // For PULSE_SERVER.
    QString address() const { return QStringLiteral("unix:") + socketPath(); }

private:
    bool start();
    void stop();
    QString socketPath() const { return m_folder ? m_folder->filePath(QStringLiteral("native")) : QString(); }
    int pactl(const QStringList& arguments) const;

    QProcessEnvironment m_environment;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_server;
    bool m_up = false;
};

// Points this process's PULSE_SERVER at a server while it lives, then back.
class SoundServerInUse {
public:
    explicit SoundServerInUse(const SoundServer& server);
    ~SoundServerInUse();
    SoundServerInUse(const SoundServerInUse&) = delete;
    SoundServerInUse& operator=(const SoundServerInUse&) = delete;

private:
    QByteArray m_before;
    bool m_wasSet;
};

} // namespace brackwen::testing
