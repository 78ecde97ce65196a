#include "Tarnwick/Platform/Text/HelperProcess.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// One end of a pipe or a socket pair, closed with its owner.
class HelperEnd {
public:
    explicit HelperEnd(int fd = -1) : m_fd(fd) { }
    HelperEnd(const HelperEnd&) = delete;
    HelperEnd& operator=(const HelperEnd&) = delete;
    ~HelperEnd() { reset(); }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Above the standard descriptors, so that putting one end on 0 or 1 in the child cannot
    // close the other.
    bool raise()
    {
        if (m_fd > STDERR_FILENO)
            return true;
        const int moved = ::fcntl(m_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0)
            return false;
        reset(moved);
        return true;
    }

private:
    int m_fd;
};

QString helperErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// In the child: only async-signal-safe calls between the fork and the exec.
[[noreturn]] void runHelperProgram(char* const* argv, int input, int output, int report)
{
    // Never left behind: it goes when the thread that started it does, whatever the way.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::dup2(input, STDIN_FILENO) >= 0 && ::dup2(output, STDOUT_FILENO) >= 0)
        ::execv(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

// What the child's collector shares with its owner.
struct HelperProcess::Watch {
    std::mutex lock;
    // The child has ended: once collected its process id may be another's.
    bool ended = false;
    // Told of the end; none once gone.
    HelperProcess* owner = nullptr;
};

std::variant<HelperProcess*, QString> HelperProcess::start(const QString& program, const QStringList& arguments,
                                                           QObject* parent)
{
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Its input is a socket: a send to a child that is gone fails with EPIPE rather than
    // raising SIGPIPE here. The report pipe closes as the exec succeeds, or carries its errno.
    int input[2];
    int output[2];
    int report[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return helperErrorText(errno);
    HelperEnd ourInput(input[0]);
    HelperEnd theirInput(input[1]);
    if (::pipe2(output, O_CLOEXEC) != 0)
        return helperErrorText(errno);
    HelperEnd ourOutput(output[0]);
    HelperEnd theirOutput(output[1]);
    if (::pipe2(report, O_CLOEXEC) != 0)
        return helperErrorText(errno);
    HelperEnd reportRead(report[0]);
    HelperEnd reportWrite(report[1]);
    if (!theirInput.raise() || !theirOutput.raise() || ::fcntl(ourOutput.get(), F_SETFL, O_NONBLOCK) != 0)
        return helperErrorText(errno);

    const pid_t pid = ::fork();
    if (pid < 0)
        return helperErrorText(errno);
    if (pid == 0)
        runHelperProgram(argv.data(), theirInput.get(), theirOutput.get(), reportWrite.get());
    theirInput.reset();
    theirOutput.reset();
    reportWrite.reset();

    int execError = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    auto watch = std::make_shared<Watch>();
    HelperProcess* helper = nullptr;
    if (got != sizeof execError) {
        helper = new HelperProcess(pid, ourInput.release(), ourOutput.release(), watch, parent);
        watch->owner = helper;
    }
    try {
        std::thread(&HelperProcess::collect, pid, watch).detach();
    } catch (const std::system_error& error) {
        // Without a thread to collect it, it is killed and collected here: it has only just
        // begun, and has no thread that could keep it.
        delete helper;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return QStringLiteral("no thread to watch it: ") + QString::fromLocal8Bit(error.what());
    }
    if (!helper)
        return helperErrorText(execError);
    return helper;
}

HelperProcess::HelperProcess(qint64 pid, int input, int output, std::shared_ptr<Watch> watch, QObject* parent)
    : QObject(parent)
    , m_pid(pid)
    , m_input(input)
    , m_output(output)
    , m_watch(std::move(watch))
    , m_inputRoom(std::make_unique<QSocketNotifier>(input, QSocketNotifier::Write))
    , m_outputReady(std::make_unique<QSocketNotifier>(output, QSocketNotifier::Read))
{
    m_inputRoom->setEnabled(false);
    connect(m_inputRoom.get(), &QSocketNotifier::activated, this, [this] { writeQueued(); });
    connect(m_outputReady.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
}

HelperProcess::~HelperProcess()
{
    {
        const std::lock_guard lock(m_watch->lock);
        m_watch->owner = nullptr;
    }
    kill();
    m_inputRoom->setEnabled(false);
    m_outputReady->setEnabled(false);
    if (m_input >= 0)
        ::close(m_input);
    ::close(m_output);
}

void HelperProcess::write(const QByteArray& bytes)
{
    if (m_input < 0 || m_inputClosing || bytes.isEmpty())
        return;
    m_queued.push_back(bytes);
    if (m_queued.size() == 1)
        writeQueued();
}

void HelperProcess::closeInput()
{
    m_inputClosing = true;
    if (m_queued.empty())
        endInput();
}

void HelperProcess::kill()
{
    const std::lock_guard lock(m_watch->lock);
    if (!m_watch->ended)
        ::kill(pid_t(m_pid), SIGKILL);
}

void HelperProcess::writeQueued()
{
    while (!m_queued.empty()) {
        const QByteArray& front = m_queued.front();
        const ssize_t sent = ::send(m_input, front.constData() + m_frontSent, std::size_t(front.size() - m_frontSent),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_inputRoom->setEnabled(true);
            return;
        }
        if (sent < 0) {
            // It has gone; its end is told by finished().
            m_queued.clear();
            endInput();
            return;
        }
        m_frontSent += sent;
        if (m_frontSent == front.size()) {
            m_queued.pop_front();
            m_frontSent = 0;
        }
    }
    m_inputRoom->setEnabled(false);
    if (m_inputClosing)
        endInput();
}

// The notifier stays, disabled: this may run inside its signal.
void HelperProcess::endInput()
{
    if (m_input < 0)
        return;
    m_inputRoom->setEnabled(false);
    ::close(m_input);
    m_input = -1;
}

void HelperProcess::readOutput()
{
    char chunk[64 * 1024];
    bool arrived = false;
    for (;;) {
        const ssize_t count = ::read(m_output, chunk, sizeof chunk);
        if (count > 0) {
            m_received.append(chunk, count);
            arrived = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Its output has ended (or failed): the notifier would fire without end.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_outputReady->setEnabled(false);
        break;
    }
    if (arrived)
        emit readyRead();
}

// On a thread of its own, which nobody waits for.
void HelperProcess::collect(qint64 pid, std::shared_ptr<Watch> watch)
{
    // Its end, without collecting it: until it is collected, its process id is no other's, and
    // kill() may still use it.
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    {
        const std::lock_guard lock(watch->lock);
        watch->ended = true;
    }
    siginfo_t collected{};
    while (::waitid(P_PID, id_t(pid), &collected, WEXITED) < 0 && errno == EINTR) { }
    const HelperExit exit{ended.si_code != CLD_EXITED, ended.si_code == CLD_EXITED ? ended.si_status : 0};
    const std::lock_guard lock(watch->lock);
    if (HelperProcess* owner = watch->owner)
        QMetaObject::invokeMethod(owner, [owner, exit] { emit owner->finished(exit); }, Qt::QueuedConnection);
}

} // namespace tarnwick
