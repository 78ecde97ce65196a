#pragma once

#include <QtGlobal>

#include <atomic>

namespace kestrin {

// Whether the main thread is inside one of our modal loops (a QDialog::exec, a modal file
// dialog): the user is being waited for, so a silent main loop then is no hang. Readable
// from any thread. Counting starts with start(); every modal loop of ours is wrapped in a
// ModalLoopWatch::Scope:
//
//     ModalLoopWatch::Scope modal;
//     const int answer = box.exec();
class ModalLoopWatch {
public:
    // The counter behind the static members; tests make their own.
    class Counter {
    public:
        void start();
        bool isStarted() const;
        bool isInModalLoop() const;
        qint64 depth() const;
        // A modal loop begins (counted only once started) / ends (never below 0).
        void enter();
        void exit();

    private:
        std::atomic_bool m_started = false;
        std::atomic<qint64> m_depth = 0;
    };

    // Counts one modal loop for as long as it lives.
    class Scope {
    public:
        Scope();
        explicit Scope(Counter& counter);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Counter& m_counter;
    };

    ModalLoopWatch() = delete;

    // Starts counting, once per process; later calls do nothing.
    static void start();
    static bool isInModalLoop();
    static qint64 depth();
    static Counter& shared();
};

} // namespace kestrin
