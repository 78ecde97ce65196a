#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kestrin {

enum class LogLevel {
    info,
    warn,
    error,
};

// "INFO", "WARN", "ERROR".
QString levelText(LogLevel level);

// The file side of the log: takes lines on any thread and appends them, in order, on its
// own worker thread "kestrinkit.log", rotating the file before each line. Each line also
// goes to the system-log sink on the caller's thread. Nothing here fails its caller: a line
// that cannot be written is lost for the file only.
class LogWriter {
public:
    using Clock = std::function<QDateTime()>;
    using FilePath = std::function<QString()>;
    using SystemLogSink = std::function<void(LogLevel level, const QString& message)>;

    // `filePath` is asked on the caller's thread for every line, so a line goes to the file
    // that was meant when it was logged; its folder is created the first time it is seen.
    // An empty clock is the system clock (UTC).
    explicit LogWriter(FilePath filePath, Clock clock = {}, SystemLogSink systemLog = {});
    // Writes what is pending, then ends the worker.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Timestamps the line now, hands it to the worker and returns at once.
    void write(LogLevel level, const QString& message);
    void flush();
    // Waits at most `timeout`; false when lines were still pending then. For the end of the
    // process, where a file system that hangs must not hang the exit too.
    bool flush(std::chrono::milliseconds timeout);
    void stopWriting();

    // "2025-03-14T09:26:53.589Z [INFO] message\n"
    static QString formatLine(const QDateTime& moment, LogLevel level, const QString& message);
    // "<name>.log" -> "<name>.old.log"
    static QString oldFilePath(const QString& filePath);
    // Moves the file to oldFilePath() (replacing it) when it is larger than maxFileSize,
    // or when it was started more than maxFileAge seconds before `now`.
    static void rotateIfNeeded(const QString& filePath, const QDateTime& now);

    static constexpr qint64 maxFileSize = 2'000'000;
    static constexpr qint64 maxFileAge = 604'800;

private:
    struct Worker;
    FilePath m_filePath;
    Clock m_clock;
    SystemLogSink m_systemLog;
    // Last, so that it is the first to go: pending lines are written before anything else ends.
    std::unique_ptr<Worker> m_worker;
};

} // namespace kestrin
