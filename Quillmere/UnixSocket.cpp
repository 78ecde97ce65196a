/*
 * Wraps Unix-domain stream sockets so that waiting is bounded by a deadline and failures come back
 * as error codes. Transfers try the call first and turn to wait(), which polls, only when the
 * kernel has no room or no data; connect() instead blocks under a send timeout. UnixServer binds a
 * socket file, restricts it, listens, and removes it in close(). Calls interrupted by a signal are
 * repeated.
 */
#include "Quillmere/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmere {

namespace {

// Must be called before anything else that can change errno, such as a close().
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::optional<sockaddr_un> socketAddress(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With room for the terminating zero; a zero inside would name another file.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path) || path.contains('\0'))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

const sockaddr* generic(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

// What is left of the deadline as a send timeout, where zero would mean none; nothing when
// the deadline has passed.
std::optional<timeval> sendTimeout(QDeadlineTimer deadline)
{
    // A zero timeval tells the kernel to wait without limit, which is right only for this case.
    if (deadline.isForever())
        return timeval{};
    // Less than a microsecond left rounds down to zero and so counts as passed, never as a wait
    // without limit.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline.remainingTimeAsDuration());
    if (left.count() <= 0)
        return std::nullopt;
    // 1.5 s left is 1500000 microseconds, giving 1 second and 500000 microseconds.
    return timeval{.tv_sec = time_t(left.count() / 1000000), .tv_usec = suseconds_t(left.count() % 1000000)};
}

} // namespace

UnixSocket::UnixSocket(UnixSocket&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1))
{ }

UnixSocket& UnixSocket::operator=(UnixSocket&& other) noexcept
{
    // The old descriptor ends up in the temporary and is closed with it. Moving a socket onto
    // itself hands its descriptor back unchanged.
    UnixSocket taken(std::move(other));
    std::swap(m_descriptor, taken.m_descriptor);
    return *this;
}

UnixSocket::~UnixSocket()
{
    // Never retried: on Linux the descriptor is gone even when close() reports EINTR.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

SocketResult UnixSocket::connect(const QByteArray& path, QDeadlineTimer deadline)
{
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address)
        return {{}, std::make_error_code(std::errc::filename_too_long)};
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return {{}, lastError()};
    // Blocking: a listener's full queue is waited for as long as the send timeout allows,
    // after which connect() fails with EAGAIN.
    for (;;) {
        // Worked out anew on each turn, so that interruptions do not stretch the wait beyond the
        // deadline.
        const std::optional<timeval> timeout = sendTimeout(deadline);
        if (!timeout)
            return {{}, std::make_error_code(std::errc::timed_out)};
        if (::setsockopt(socket.m_descriptor, SOL_SOCKET, SO_SNDTIMEO, &*timeout, sizeof *timeout) != 0)
            return {{}, lastError()};
        if (::connect(socket.m_descriptor, generic(*address), sizeof *address) == 0)
            break;
        if (errno == EINTR)
            continue;
        return {{}, errno == EAGAIN ? std::make_error_code(std::errc::timed_out) : lastError()};
    }
    // Only now made non-blocking: a non-blocking connect() would fail at once on a full queue
    // instead of waiting.
    const int flags = ::fcntl(socket.m_descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(socket.m_descriptor, F_SETFL, flags | O_NONBLOCK) != 0)
        return {{}, lastError()};
    return {std::move(socket), {}};
}

std::error_code UnixSocket::sendAll(QByteArrayView data, QDeadlineTimer deadline) const
{
    while (!data.isEmpty()) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that could end the
        // process.
        const ssize_t sent = ::send(m_descriptor, data.data(), size_t(data.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            // The kernel may take only part: after 300 of 1000 bytes the loop goes on with the
            // other 700. On an error the caller is not told how much had gone out.
            data = data.sliced(sent);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return lastError();
        if (const std::error_code error = wait(POLLOUT, deadline))
            return error;
    }
    return {};
}

UnixSocket::Received UnixSocket::receive(qsizetype limit) const
{
    // The whole limit is allocated up front, then cut to what arrived.
    QByteArray bytes(limit, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::recv(m_descriptor, bytes.data(), size_t(limit), MSG_DONTWAIT);
        if (count > 0) {
            bytes.truncate(count);
            return {bytes, false, {}};
        }
        // Zero means the peer ended its stream, which holds only because the limit is above zero:
        // asking for no bytes would give zero too.
        if (count == 0)
            return {{}, true, {}};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {};
        return {{}, false, lastError()};
    }
}

// The result may lack a newline, when the limit, the end, an error or the deadline came first, and
// may hold bytes after it, since reading goes by blocks. The caller has to look.
QByteArray UnixSocket::receiveLine(qsizetype limit, QDeadlineTimer deadline) const
{
    QByteArray line;
    while (!line.contains('\n') && line.size() < limit) {
        // Asks only for what still fits: with a limit of 100 and 40 bytes held, at most 60. The
        // loop condition keeps this above zero.
        const Received received = receive(limit - line.size());
        if (received.ended || received.error)
            break;
        if (!received.bytes.isEmpty())
            line += received.bytes;
        else if (wait(POLLIN, deadline))
            break;
    }
    return line;
}

std::error_code UnixSocket::wait(short events, QDeadlineTimer deadline) const
{
    pollfd ready{.fd = m_descriptor, .events = events, .revents = 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        // A deadline that never expires reports -1, which poll() also takes as no limit. An
        // expired one gives 0, a single look without waiting.
        const int timeout = left < 0 ? -1 : int(std::min<qint64>(left, std::numeric_limits<int>::max()));
        // An error or hang-up counts as ready too: the next send or receive tells which.
        const int count = ::poll(&ready, 1, timeout);
        if (count > 0)
            return {};
        if (count == 0)
            return std::make_error_code(std::errc::timed_out);
        if (errno != EINTR)
            return lastError();
    }
}

std::error_code UnixServer::listen(const QByteArray& path, int backlog)
{
    // Listening again first gives up the earlier socket and its file.
    close();
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address)
        return std::make_error_code(std::errc::filename_too_long);
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isValid())
        return lastError();
    // Fails if the file exists. m_path is still empty then, so another owner's file is not
    // removed.
    if (::bind(socket.descriptor(), generic(*address), sizeof *address) != 0)
        return lastError();
    m_path = path;
    // Nobody can connect before listen(): the file is closed to other users before it serves.
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(socket.descriptor(), backlog) != 0) {
        // Taken before close(), whose own system calls may overwrite errno.
        const std::error_code error = lastError();
        close();
        return error;
    }
    m_socket = std::move(socket);
    return {};
}

void UnixServer::close()
{
    m_socket = UnixSocket();
    // Emptying the path as it is used makes a second close() harmless, as when the destructor
    // follows an explicit call.
    if (!m_path.isEmpty())
        ::unlink(std::exchange(m_path, QByteArray()).constData());
}

SocketResult UnixServer::accept() const
{
    for (;;) {
        // The flags are given again because on Linux an accepted socket does not inherit them from
        // the listening one.
        const int descriptor = ::accept4(m_socket.descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0)
            return {UnixSocket(descriptor), {}};
        // A connection that gave up before it was taken is no failure of the server.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // No socket and no error together mean that nobody is waiting.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {};
        return {{}, lastError()};
    }
}

} // namespace quillmere
