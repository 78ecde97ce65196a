#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace quillmere {

// Brings SIGTERM and SIGINT into the event loop: the handler only writes the signal's
// number into a pipe, and received() is emitted on the main thread when the loop reads it,
// so that the application quits through its normal path. One instance at a time; its
// destruction puts the earlier handlers back.
class TerminationSignal final : public QObject {
    Q_OBJECT

public:
    // Nothing when the pipe cannot be made or another instance is installed.
    static std::unique_ptr<TerminationSignal> install();
    ~TerminationSignal() override;

signals:
    void received(int signal);

private:
    TerminationSignal(int readEnd, std::vector<int> caught);
    void readPipe();

    int m_readEnd;
    std::vector<int> m_signals;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quillmere
