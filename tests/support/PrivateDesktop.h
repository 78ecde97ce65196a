#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStringList>

#include "tests/support/SoundServer.h"

#include <memory>

namespace brackwen::testing {

// An X server of the test's own (Xvfb on a display number it picks itself), with openbox
// unless told otherwise and, when asked, a compositing manager (xcompmgr); all stopped
// again when the object goes. Tests that move the pointer, take the focus or need a compositor run their
// programs here, so that tests running beside them on the shared display do not see it.
// Other X servers starting and stopping on the machine can make a start fail; a desktop that
// does not come up is started again from scratch (the server picks another number), a few times.
class PrivateDesktop {
public:
    struct Options {
        QSize size{1280, 800};
        bool compositor = false;
        bool windowManager = true;
        QStringList serverArguments = {};  // such as {"-extension", "MIT-SHM"}
    };

    explicit PrivateDesktop(const Options& options);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    static constexpr int startAttempts = 4;

    // Empty when everything came up; otherwise what did not.
    QString failure() const { return m_failure; }
    QByteArray name() const { return m_name; }
    // The test's environment with DISPLAY pointing here (and the xcb platform).
    QProcessEnvironment environment() const;

    // Starts the compositing manager (xcompmgr, with its arguments: "-c", "-f" for shadows
    // and fading) while the desktop is up, or stops it; true once its selection has an
    // owner, or none.
    bool startCompositor(const QStringList& arguments = {});
    bool stopCompositor();

    // Starts a sound server of this desktop's own (SoundServer); true once it answers.
    // Programs started afterwards use it.
    bool startSoundServer();

    // Starts a program against this display; it is stopped with the test process.
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments) const;
    // Runs a program against this display and waits for it; its exit code, or -1. Its
    // standard output goes to `output` when given.
    int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
            int timeoutMs = 30000) const;

private:
    // Empty when this attempt came up; otherwise what did not.
    QString bringUp(const Options& options);
    QString startServer(const Options& options);
    void tearDown();
    bool waitForWindowManager() const;
    bool waitForCompositor(bool running = true) const;

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_compositor;
    std::unique_ptr<SoundServer> m_soundServer;
    QByteArray m_name;
    QString m_failure;
};

} // namespace brackwen::testing
