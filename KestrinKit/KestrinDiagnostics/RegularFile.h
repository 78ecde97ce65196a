#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrin {

// A file that the diagnostics keep for themselves (a queued report, a crash record, the log),
// opened so that whatever else sits at its path cannot stall the caller: never through a
// symbolic link, without blocking (a FIFO or a device cannot hold the open up), and kept
// only when fstat on the open descriptor says it is a regular file. Closed when it goes.
class RegularFile {
public:
    enum class Error {
        none,
        missing,
        // A FIFO, a device, a socket, a folder or a symbolic link.
        notRegular,
        // Any other failure of the open: no permission, no space, an I/O error.
        failed,
    };

    static RegularFile openForReading(const QString& path);
    // Writes go to the end; a missing file is created, readable and writable by its owner only.
    static RegularFile openForAppending(const QString& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return m_fd >= 0; }
    Error error() const { return m_error; }
    // The size when it was opened.
    qint64 size() const { return m_size; }

    // At most `maxBytes` from `offset` on, up to the size it had when it was opened. None
    // when reading fails or the file is not open.
    std::optional<QByteArray> read(qint64 offset, qint64 maxBytes) const;
    // False unless every byte was written.
    bool append(const QByteArray& bytes);

private:
    RegularFile(int fd, Error error, qint64 size);
    static RegularFile open(const QString& path, int flags);

    int m_fd = -1;
    Error m_error = Error::none;
    qint64 m_size = 0;
};

} // namespace kestrin
