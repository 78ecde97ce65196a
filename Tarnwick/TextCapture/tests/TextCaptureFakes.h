/*
 * Lets a test decide when and in which order recognitions end. recognize() records its call and
 * suspends on a timer that is not yet running; answer() stores the outcome and starts that timer.
 * recognized() builds a successful outcome to pass in.
 */
#pragma once

#include "Tarnwick/Platform/Text/TextRecognizing.h"
#include "tests/support/RunUntil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <vector>

namespace tarnwick::testing {

// A recogniser whose every recognition waits until the test answers it.
class HeldRecognizer final : public TextRecognizing {
public:
    struct Call {
        QImage image;
        CancellationToken cancel;
        // Shared, because the suspended coroutine and `calls` each hold a copy of the Call:
        // answer() changes the entry in `calls`, and the coroutine sees it through these pointers.
        std::shared_ptr<QTimer> gate = std::make_shared<QTimer>();
        std::shared_ptr<RecognitionOutcome> outcome = std::make_shared<RecognitionOutcome>();
    };

    QCoro::Task<RecognitionOutcome> recognize(QImage image, CancellationToken cancel) override
    {
        Call call{std::move(image), cancel};
        call.gate->setSingleShot(true);
        calls.push_back(call);
        co_await qCoro(call.gate.get(), &QTimer::timeout);
        co_return RecognitionOutcome(*call.outcome);
    }

    QCoro::Task<> warmUp() override
    {
        ++warmUps;
        co_return;
    }

    // Lets recognition `index` end with the outcome.
    void answer(size_t index, RecognitionOutcome outcome)
    {
        *calls.at(index).outcome = std::move(outcome);
        // A zero timeout resumes the coroutine from the event loop and not inside answer(), so the
        // test has to run the loop afterwards.
        calls.at(index).gate->start(0);
    }

    std::vector<Call> calls;
    int warmUps = 0;
};

inline RecognitionOutcome recognized(QList<RecognizedLine> lines, QStringList codes = {})
{
    RecognitionResult result;
    result.lines = std::move(lines);
    result.barcodes = std::move(codes);
    return {result};
}

using brackwen::testing::runUntil;

} // namespace tarnwick::testing
