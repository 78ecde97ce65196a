#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillmere {

// Runs the history clean-up at once and then again every interval, counted on the boot
// clock so that time the machine spends asleep counts too (a laptop that sleeps all
// night still cleans up in the morning). A round that is still running when the next is
// due makes that one wait for the following interval. Main thread.
class HistoryCleanUp final : public QObject {
    Q_OBJECT

public:
    using Round = std::function<QCoro::Task<>()>;

    static constexpr std::chrono::hours standardInterval{6};

    explicit HistoryCleanUp(Round round, std::chrono::milliseconds interval = standardInterval,
                            QObject* parent = nullptr);
    ~HistoryCleanUp() override;

    // Runs the first round now; false when the timer could not be made (then nothing runs).
    bool start();
    bool isRunning() const { return m_running; }

private:
    void expired();
    QCoro::Task<> runRound();

    Round m_round;
    std::chrono::milliseconds m_interval;
    int m_timer = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_running = false;
};

} // namespace quillmere
