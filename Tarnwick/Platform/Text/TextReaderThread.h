#pragma once

#include "Tarnwick/Platform/Text/TextReaderProcess.h"

#include <QThread>

#include <functional>
#include <memory>

namespace tarnwick {

// A TextReaderProcess that lives on a thread of its own, so that the helper is started and
// killed there, never on the thread that asks for readings. It is collected on a thread of
// neither (HelperProcess): collecting a helper can hold its collector in the kernel for as
// long as the helper's last thread is kept from running. A helper killed while its warm-up
// runs at idle priority beside busy programs keeps the collector spinning in system time
// until they stop (the kernel drops the helper's /proc entries, and waits for that thread,
// which drops its own): on the application's thread that froze the hot keys and the
// recording's clock for minutes, and on this one it held up the quit that waits for it.
class TextReaderThread {
public:
    using Make = std::function<std::unique_ptr<TextReaderProcess>()>;

    // The reader is made on the new thread; `make` runs there (by default this executable's
    // helper).
    explicit TextReaderThread(Make make = [] { return std::make_unique<TextReaderProcess>(); });
    // The reader goes on its thread (with it any helper, killed and left to its collector),
    // then the thread.
    ~TextReaderThread();
    TextReaderThread(const TextReaderThread&) = delete;
    TextReaderThread& operator=(const TextReaderThread&) = delete;

    // Its readers may be called from any thread; their answers come as futures.
    TextReaderProcess& reader() const { return *m_reader; }

private:
    std::unique_ptr<QThread> m_thread;
    TextReaderProcess* m_reader = nullptr;  // owned by the thread's function
};

} // namespace tarnwick
