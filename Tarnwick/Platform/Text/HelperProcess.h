#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <utility>
#include <variant>

class QSocketNotifier;

namespace tarnwick {

// How a helper process ended.
struct HelperExit {
    bool crashed = false;  // a signal ended it
    int status = 0;        // what it returned otherwise
};

// A program run for this process (the text reader): it reads what we write, we read what it
// writes, its errors go where ours go. Nothing here ever waits for it. Collecting a dead child
// can hold the collector in the kernel for minutes (waitid spins in shrink_dcache_parent
// until the child's last thread has run: a helper killed while its idle-priority threads wait
// for a busy processor), and QProcess collects its child on its own thread, blocking, and
// waits up to 30 s for it when destroyed with the child running. Here a thread of each
// child's own waits for its end and collects it. Nobody joins that thread, which touches
// nothing but the child and its own state: a quit goes on while it waits, and a child left
// when we exit is collected by whoever adopts it.
//
// Going, it kills the program. Its signals come on the thread that started it, whose event
// loop must run; the child is killed when that thread ends.
class HelperProcess final : public QObject {
    Q_OBJECT

public:
    // The program (a path) started and owned by `parent`, or why it could not be started.
    static std::variant<HelperProcess*, QString> start(const QString& program, const QStringList& arguments,
                                                       QObject* parent);
    ~HelperProcess() override;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    qint64 processId() const { return m_pid; }
    // Written as fast as the program reads; dropped once it is gone or its input closed.
    void write(const QByteArray& bytes);
    // Its input ends once what was written has gone.
    void closeInput();
    // What it wrote since the last call.
    QByteArray readAll() { return std::exchange(m_received, {}); }
    // SIGKILL, unless it has ended already.
    void kill();

signals:
    void readyRead();
    // It has ended, and has been collected.
    void finished(tarnwick::HelperExit exit);

private:
    struct Watch;

    HelperProcess(qint64 pid, int input, int output, std::shared_ptr<Watch> watch, QObject* parent);
    static void collect(qint64 pid, std::shared_ptr<Watch> watch);
    void writeQueued();
    void endInput();
    void readOutput();

    const qint64 m_pid;
    int m_input;  // -1 once closed
    const int m_output;
    const std::shared_ptr<Watch> m_watch;
    const std::unique_ptr<QSocketNotifier> m_inputRoom;
    const std::unique_ptr<QSocketNotifier> m_outputReady;
    std::deque<QByteArray> m_queued;
    qsizetype m_frontSent = 0;
    bool m_inputClosing = false;
    QByteArray m_received;
};

} // namespace tarnwick
