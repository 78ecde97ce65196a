#include "KestrinKit/KestrinDiagnostics/CrashHandler.h"

#include <QFile>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace kestrin {

namespace {

constexpr int kMaxFrames = 128;
constexpr size_t kAltStackSize = 64 * 1024;

// Signal handlers are process-wide, so is what they need. Set up before the handlers go
// in and cleared after they are out.
struct InstalledState {
    std::array<struct sigaction, CrashHandler::caughtSignals.size()> previous{};
    std::terminate_handler previousTerminate = nullptr;
    stack_t previousStack{};
    void* altStack = nullptr;
};

std::atomic<bool> g_installed{false};
std::atomic<int> g_fd{-1};
// The thread writing the one record of this crash (0: none yet), and whether it is done.
std::atomic<long> g_recorder{0};
std::atomic<bool> g_recorded{false};
InstalledState g_state;
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// --- async-signal-safe writing ---

void writeText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void writeNumber(int fd, unsigned long long value, unsigned base)
{
    char buffer[32];
    char* end = buffer + sizeof buffer - 1;
    *end = '\0';
    char* at = end;
    do {
        *--at = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && at > buffer);
    writeText(fd, at);
}

void writeTimeAndBacktrace(int fd)
{
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    writeText(fd, "time ");
    writeNumber(fd, static_cast<unsigned long long>(now.tv_sec), 10);
    writeText(fd, "\nbacktrace\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
}

// True for the first thread to get here. A second thread that crashes meanwhile waits (a
// little) for the record to be complete, since ending the process now would cut it short;
// the recording thread itself, faulting again, goes straight on.
bool beginRecording()
{
    const long self = syscall(SYS_gettid);
    long recorder = 0;
    if (g_recorder.compare_exchange_strong(recorder, self))
        return true;
    if (recorder == self)
        return false;
    const struct timespec step{0, 10'000'000};
    for (int waited = 0; waited < 300 && !g_recorded.load(); ++waited)
        nanosleep(&step, nullptr);
    return false;
}

std::size_t signalIndex(int signal)
{
    for (std::size_t i = 0; i < CrashHandler::caughtSignals.size(); ++i) {
        if (CrashHandler::caughtSignals[i] == signal)
            return i;
    }
    return 0;
}

void onSignal(int signal, siginfo_t* info, void*)
{
    const int fd = g_fd.load();
    if (fd >= 0 && beginRecording()) {
        writeText(fd, "kestrin-crash 1\nsignal ");
        writeNumber(fd, static_cast<unsigned long long>(signal), 10);
        writeText(fd, "\naddress 0x");
        writeNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        writeText(fd, "\n");
        writeTimeAndBacktrace(fd);
        fsync(fd);
        g_recorded = true;
    }
    // Hand the signal on: with the earlier action back in place it is delivered again
    // as soon as this handler returns.
    sigaction(signal, &g_state.previous[signalIndex(signal)], nullptr);
    raise(signal);
}

std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

void describeCurrentException(std::string& type, std::string& message)
{
    const std::type_info* info = abi::__cxa_current_exception_type();
    if (!info) {
        type = "std::terminate";
        message = "terminate called without an active exception";
        return;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
    type = status == 0 && demangled ? demangled : info->name();
    std::free(demangled);
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& exception) {
        message = exception.what();
    } catch (...) {
        message.clear();
    }
}

[[noreturn]] void onTerminate()
{
    const int fd = g_fd.load();
    if (fd >= 0 && beginRecording()) {
        std::string type;
        std::string message;
        describeCurrentException(type, message);
        writeText(fd, "kestrin-crash 1\nexception ");
        writeText(fd, oneLine(type).c_str());
        writeText(fd, "\nmessage ");
        writeText(fd, oneLine(message).c_str());
        writeText(fd, "\n");
        writeTimeAndBacktrace(fd);
        fsync(fd);
        g_recorded = true;
    }
    if (g_state.previousTerminate)
        g_state.previousTerminate();
    std::abort();
}

} // namespace

std::unique_ptr<CrashHandler> CrashHandler::install(const QString& crashFilePath)
{
    if (g_installed.exchange(true))
        return nullptr;
    // Never through a link, and never held up by a FIFO or a device in the file's place.
    const int fd = ::open(QFile::encodeName(crashFilePath).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info{};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        g_installed = false;
        return nullptr;
    }
    // The first call of backtrace() may load the unwinder; never let that happen in a handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    g_recorder = 0;
    g_recorded = false;
    g_fd = fd;
    // A stack of its own, so that a stack overflow can still be recorded.
    g_state.altStack = std::malloc(kAltStackSize);
    stack_t stack{};
    stack.ss_sp = g_state.altStack;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, &g_state.previousStack);

    struct sigaction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < caughtSignals.size(); ++i)
        sigaction(caughtSignals[i], &action, &g_state.previous[i]);
    g_state.previousTerminate = std::set_terminate(onTerminate);
    return std::unique_ptr<CrashHandler>(new CrashHandler(crashFilePath));
}

CrashHandler::CrashHandler(QString path)
    : m_path(std::move(path))
{
}

CrashHandler::~CrashHandler()
{
    std::set_terminate(g_state.previousTerminate);
    for (std::size_t i = 0; i < caughtSignals.size(); ++i)
        sigaction(caughtSignals[i], &g_state.previous[i], nullptr);
    sigaltstack(&g_state.previousStack, nullptr);
    std::free(g_state.altStack);
    const int fd = g_fd.exchange(-1);
    struct stat info{};
    const bool empty = fstat(fd, &info) == 0 && info.st_size == 0;
    ::close(fd);
    if (empty)
        QFile::remove(m_path);
    g_state = InstalledState{};
    g_installed = false;
}

} // namespace kestrin
