/*
 * Checks how the modal loop counter follows Scope objects: a Scope adds one to the depth while it
 * lives, but only after start(). The first tests use a Counter of their own, while the last uses
 * the process-wide one and reads it from a second thread.
 */
#include "KestrinKit/KestrinDiagnostics/ModalLoopWatch.h"

#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

using namespace kestrin;

TEST(ModalLoopWatchTest, CountsNothingBeforeItStarts)
{
    ModalLoopWatch::Counter counter;
    {
        ModalLoopWatch::Scope modal(counter);
        EXPECT_FALSE(counter.isInModalLoop());
        EXPECT_EQ(counter.depth(), 0);
    }
    EXPECT_EQ(counter.depth(), 0);
}

TEST(ModalLoopWatchTest, CountsNestedLoopsOnce)
{
    ModalLoopWatch::Counter counter;
    counter.start();
    // A second start must not make each Scope count twice.
    counter.start();
    {
        ModalLoopWatch::Scope outer(counter);
        EXPECT_EQ(counter.depth(), 1);
        {
            ModalLoopWatch::Scope inner(counter);
            EXPECT_EQ(counter.depth(), 2);
        }
        EXPECT_EQ(counter.depth(), 1);
        EXPECT_TRUE(counter.isInModalLoop());
    }
    EXPECT_EQ(counter.depth(), 0);
    EXPECT_FALSE(counter.isInModalLoop());
}

TEST(ModalLoopWatchTest, ALoopThatBeganBeforeTheStartNeverTakesTheDepthBelowZero)
{
    ModalLoopWatch::Counter counter;
    {
        ModalLoopWatch::Scope alreadyOpen(counter);
        counter.start();
        {
            ModalLoopWatch::Scope inner(counter);
            EXPECT_EQ(counter.depth(), 1);
        }
    }
    EXPECT_EQ(counter.depth(), 0);
    // An exit without an enter must leave no debt: a depth of -1 here would make the next Scope
    // read 0 instead of 1.
    counter.exit();
    EXPECT_EQ(counter.depth(), 0);
    ModalLoopWatch::Scope next(counter);
    EXPECT_EQ(counter.depth(), 1);
}

TEST(ModalLoopWatchTest, SeesADialogRunModallyFromAnotherThread)
{
    ModalLoopWatch::start();
    // Process-wide state may carry over from elsewhere, so the end is compared with this value and
    // not with zero.
    const qint64 before = ModalLoopWatch::depth();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Brackwen"), QStringLiteral("Waiting"), QMessageBox::Ok);
    bool seenInside = false;
    // The timer fires inside the event loop that exec() runs, so the read happens while the Scope
    // below is open.
    QTimer::singleShot(50, &box, [&] {
        // What a watchdog thread reads while the dialog waits for the user.
        seenInside = std::async(std::launch::async, [] { return ModalLoopWatch::isInModalLoop(); }).get();
        box.accept();
    });
    {
        ModalLoopWatch::Scope modal;
        box.exec();
    }
    EXPECT_TRUE(seenInside);
    EXPECT_EQ(ModalLoopWatch::depth(), before);
}
