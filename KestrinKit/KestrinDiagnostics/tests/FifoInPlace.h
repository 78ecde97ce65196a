#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::testing {

// A FIFO where a file is expected. Opening it as a file waits for a peer for ever; getsPast()
// tells whether a call went by it on its own. A call still held up after a long while gets
// a peer from another thread, so that a failing test ends all the same.
class FifoInPlace {
public:
    explicit FifoInPlace(QString path)
        : m_path(std::move(path))
        , m_made(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0)
    {
    }

    bool made() const { return m_made; }
    const QString& path() const { return m_path; }

    // Runs the call on this thread; false when it had to be freed.
    template <typename Call>
    bool getsPast(Call&& call)
    {
        Watch watch(m_path);
        std::forward<Call>(call)();
        return !watch.stop();
    }

private:
    class Watch {
    public:
        explicit Watch(const QString& path)
            : m_path(QFile::encodeName(path))
            , m_thread([this] { run(); })
        {
        }
        ~Watch() { stop(); }

        // True when the call had to be freed.
        bool stop()
        {
            {
                std::lock_guard lock(m_mutex);
                m_done = true;
            }
            m_changed.notify_all();
            if (m_thread.joinable())
                m_thread.join();
            return m_freed;
        }

    private:
        void run()
        {
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
                return;
            m_freed = true;
            // Both peers at once: a waiting reader gets a writer that ends at once, a waiting
            // writer a reader that takes whatever it writes until the call is through.
            const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
            char sink[4096];
            while (!m_changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_done; })) {
                while (reader >= 0 && ::read(reader, sink, sizeof sink) > 0) { }
            }
            if (reader >= 0)
                ::close(reader);
        }

        const QByteArray m_path;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_done = false;
        bool m_freed = false;
        std::thread m_thread;
    };

    QString m_path;
    bool m_made;
};

} // namespace kestrin::testing
