#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QStringList>

#include <memory>

namespace tarnwick::testing {

// An X server of the test's own (Xvfb on a display number it picks itself), optionally
// with openbox, stopped again when the object goes. Tests that change the screen (its
// monitors, the pointer, what is drawn on the root) run here so that tests running beside
// them on the shared display do not see it.
class PrivateDisplay {
public:
    struct Options {
        QSize size{1920, 1080};
        bool windowManager = false;
        QStringList serverArguments;  // such as {"-extension", "MIT-SHM"}
    };

    explicit PrivateDisplay(const Options& options);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Empty when everything came up; otherwise what did not.
    QString failure() const { return m_failure; }
    QByteArray name() const { return m_name; }

    // Runs a program against this display and waits for it; its exit code, or -1 when it
    // could not run. Its standard output goes to `output` when given.
    int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const;

private:
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments) const;
    bool waitForWindowManager() const;

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QByteArray m_name;
    QString m_failure;
};

} // namespace tarnwick::testing
