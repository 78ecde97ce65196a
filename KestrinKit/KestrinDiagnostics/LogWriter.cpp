#include "KestrinKit/KestrinDiagnostics/LogWriter.h"

#include "KestrinKit/KestrinDiagnostics/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>

namespace kestrin {

QString levelText(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::warn:
        return QStringLiteral("WARN");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    }
    return {};
}

namespace {

// The moment the file was started: the timestamp of its first line (every file begins with
// one), else its birth time where the file system keeps one, else `now`. A file's birth
// time is not kept by every file system, and the first line cannot be lost to a copy.
QDateTime fileStart(const QString& filePath, const QFileInfo& info, const QDateTime& now)
{
    if (const std::optional<QByteArray> head = RegularFile::openForReading(filePath).read(0, 64)) {
        const qsizetype blank = head->indexOf(' ');
        if (blank > 0) {
            const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(head->left(blank)), Qt::ISODateWithMs);
            if (stamp.isValid())
                return stamp;
        }
    }
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : now;
}

void append(const QString& filePath, const QByteArray& bytes)
{
    // Opened and closed for every line, so that a file moved or deleted from outside never
    // leaves the log writing to a stale handle. A FIFO or a device in its place takes no line.
    RegularFile::openForAppending(filePath).append(bytes);
}

void ensureFolder(const QString& folder)
{
    if (QFileInfo::exists(folder))
        return;
    // Private to the user, as the XDG base directories are.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

struct LogWriter::Worker {
    explicit Worker(Clock clockForRotation)
        : clock(std::move(clockForRotation))
        , thread([this] { run(); })
    {
    }

    ~Worker()
    {
        submit({});
        thread.join();
    }

    // An empty job ends the worker.
    void submit(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    // The promise is shared: a waiter that gives up must not leave the job a dangling one.
    bool wait(std::function<void()> job, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        submit([job = std::move(job), done] {
            job();
            done->set_value();
        });
        if (!timeout) {
            finished.wait();
            return true;
        }
        return finished.wait_for(*timeout) == std::future_status::ready;
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "kestrinkit.log");
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            if (!job)
                return;
            job();
        }
    }

    void writeLine(const QString& path, const QString& line)
    {
        if (stopped)
            return;
        if (path.isEmpty())
            return;
        const QString folder = QFileInfo(path).absolutePath();
        if (folder != createdFolder) {
            ensureFolder(folder);
            createdFolder = folder;
        }
        rotateIfNeeded(path, clock());
        append(path, line.toUtf8());
    }

    Clock clock;
    // Worker-only state.
    QString createdFolder;
    bool stopped = false;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::thread thread;
};

LogWriter::LogWriter(FilePath filePath, Clock clock, SystemLogSink systemLog)
    : m_filePath(std::move(filePath))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_systemLog(std::move(systemLog))
{
    m_worker = std::make_unique<Worker>(m_clock);
}

LogWriter::~LogWriter() = default;

void LogWriter::write(LogLevel level, const QString& message)
{
    QString line = formatLine(m_clock(), level, message);
    m_worker->submit([worker = m_worker.get(), path = m_filePath(), line = std::move(line)] { worker->writeLine(path, line); });
    if (m_systemLog)
        m_systemLog(level, message);
}

void LogWriter::flush()
{
    m_worker->wait([] {});
}

bool LogWriter::flush(std::chrono::milliseconds timeout)
{
    return m_worker->wait([] {}, timeout);
}

void LogWriter::stopWriting()
{
    m_worker->wait([worker = m_worker.get()] { worker->stopped = true; });
}

QString LogWriter::formatLine(const QDateTime& moment, LogLevel level, const QString& message)
{
    return moment.toUTC().toString(Qt::ISODateWithMs) + QStringLiteral(" [") + levelText(level)
        + QStringLiteral("] ") + message + QLatin1Char('\n');
}

QString LogWriter::oldFilePath(const QString& filePath)
{
    QString base = filePath;
    if (base.endsWith(QLatin1String(".log")))
        base.chop(4);
    return base + QStringLiteral(".old.log");
}

void LogWriter::rotateIfNeeded(const QString& filePath, const QDateTime& now)
{
    const QFileInfo info(filePath);
    if (!info.exists())
        return;
    bool rotate = info.size() > maxFileSize;
    if (!rotate)
        rotate = fileStart(filePath, info, now).msecsTo(now) > maxFileAge * 1000;
    if (!rotate)
        return;
    const QString old = oldFilePath(filePath);
    QFile::remove(old);
    QFile::rename(filePath, old);
}

} // namespace kestrin
