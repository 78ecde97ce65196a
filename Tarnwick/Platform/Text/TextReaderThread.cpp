/*
 * Starts a thread that makes the reader, hands back its address and runs an event loop until the
 * destructor quits it; the constructor waits for that address, so reader() can be used as soon as
 * the object exists.
 */
#include "Tarnwick/Platform/Text/TextReaderThread.h"

#include <QEventLoop>

#include <future>

namespace tarnwick {

TextReaderThread::TextReaderThread(Make make)
{
    std::promise<TextReaderProcess*> made;
    std::future<TextReaderProcess*> reader = made.get_future();
    m_thread.reset(QThread::create([make = std::move(make), &made] {
        const std::unique_ptr<TextReaderProcess> process = make();
        made.set_value(process.get());
        // Until quit(), also one that came before the loop began.
        QEventLoop().exec();
    }));
    m_thread->setObjectName(QStringLiteral("tarnwick.text-reader"));
    m_thread->start();
    m_reader = reader.get();
}

TextReaderThread::~TextReaderThread()
{
    m_thread->quit();
    m_thread->wait();
}

} // namespace tarnwick
