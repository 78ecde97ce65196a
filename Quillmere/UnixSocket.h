#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>

#include <system_error>

namespace quillmere {

struct SocketResult;

// One Unix-domain stream socket, closed with its owner. Every socket is close-on-exec, and
// none raises SIGPIPE: a peer that has gone is an error value like any other.
class UnixSocket {
public:
    // What one receive brought: bytes, the peer's end of the stream, or an error. Nothing of
    // these when nothing has arrived yet.
    struct Received {
        QByteArray bytes;
        bool ended = false;
        std::error_code error;
    };

    UnixSocket() = default;
    explicit UnixSocket(int descriptor) noexcept : m_descriptor(descriptor) { }
    UnixSocket(UnixSocket&& other) noexcept;
    UnixSocket& operator=(UnixSocket&& other) noexcept;
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;
    ~UnixSocket();

    // A connected socket that does not block. A listener whose queue is full is waited for
    // until the deadline, then std::errc::timed_out.
    static SocketResult connect(const QByteArray& path, QDeadlineTimer deadline);

    int descriptor() const { return m_descriptor; }
    bool isValid() const { return m_descriptor >= 0; }

    // Waits as long as the deadline allows for room; an expired deadline never waits.
    std::error_code sendAll(QByteArrayView data, QDeadlineTimer deadline) const;
    // What has arrived, at most `limit` (> 0) bytes, without waiting.
    Received receive(qsizetype limit) const;
    // What arrives until a newline has, or `limit` bytes have, or the peer ends the stream,
    // fails or the deadline passes.
    QByteArray receiveLine(qsizetype limit, QDeadlineTimer deadline) const;

private:
    // Waits until `events` (poll's) are ready: std::errc::timed_out when the deadline passed
    // first.
    std::error_code wait(short events, QDeadlineTimer deadline) const;

    int m_descriptor = -1;
};

// A socket, or why there is none.
struct SocketResult {
    UnixSocket socket;
    std::error_code error;
};

// A listening socket that only this user may connect to, on a file of its own: the file
// goes when the server closes.
class UnixServer {
public:
    UnixServer() = default;
    UnixServer(const UnixServer&) = delete;
    UnixServer& operator=(const UnixServer&) = delete;
    ~UnixServer() { close(); }

    // std::errc::address_in_use when the file exists already; std::errc::filename_too_long
    // when the path does not fit a socket address.
    std::error_code listen(const QByteArray& path, int backlog);
    void close();

    bool isListening() const { return m_socket.isValid(); }
    int descriptor() const { return m_socket.descriptor(); }

    // The next connection, a socket that does not block; an invalid one when none waits.
    SocketResult accept() const;

private:
    UnixSocket m_socket;
    // Empty until the file is ours.
    QByteArray m_path;
};

} // namespace quillmere
