/*
 * Carries a signal into the event loop through a pipe: onSignal() writes its number as one byte,
 * the notifier sees the read end become readable, and readPipe() emits received(). A signal
 * handler is handed no object, so the write end and the earlier handlers are kept in file-wide
 * state, which install() fills and the destructor uses to undo it.
 */
#include "Quillmere/TerminationSignal.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere {

namespace {

// The write end of the installed instance's pipe; -1 when none is installed.
std::atomic<int> writeEnd{-1};
std::array<struct sigaction, NSIG> previous{};

// Runs in signal context: one async-signal-safe write, errno kept.
void onSignal(int signal)
{
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // On a full pipe this fails at once, as the pipe does not block, and the byte is dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

std::unique_ptr<TerminationSignal> TerminationSignal::install()
{
    if (writeEnd.load() >= 0)
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    // Set before the handlers go in, so that the first signal already finds the pipe.
    writeEnd.store(ends[1]);
    std::vector<int> installed;
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signal, &action, &previous[std::size_t(signal)]) == 0)
            installed.push_back(signal);
    }
    return std::unique_ptr<TerminationSignal>(new TerminationSignal(ends[0], std::move(installed)));
}

TerminationSignal::TerminationSignal(int readEnd, std::vector<int> caught)
    : m_readEnd(readEnd), m_signals(std::move(caught)),
      m_notifier(std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignal::readPipe);
}

TerminationSignal::~TerminationSignal()
{
    // The handlers go back before the pipe they write to is closed.
    for (int signal : m_signals)
        ::sigaction(signal, &previous[std::size_t(signal)], nullptr);
    m_notifier.reset();
    const int fd = writeEnd.exchange(-1);
    ::close(fd);
    ::close(m_readEnd);
}

void TerminationSignal::readPipe()
{
    unsigned char byte = 0;
    // Empties the pipe, one received() per byte, until the non-blocking read finds nothing.
    while (::read(m_readEnd, &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace quillmere
