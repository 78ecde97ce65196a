/*
 * Sets up a pin controller for tests and replaces its services with ones a test can steer and
 * inspect: queued pictures, recorded toasts, a list of screens, a preset save path and one
 * promised text reading. A test stores a capture with storedAt, opens it with pinned, and then
 * finds what the controller did in the recording members. The service lambdas hold the fixture
 * itself, so changes a test makes to screens or saveTo count from the next call.
 */
#pragma once

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"
#include "Tarnwick/Pin/PinContentView.h"
#include "Tarnwick/Pin/PinController.h"
#include "Tarnwick/Pin/PinWindow.h"
#include "Tarnwick/SharedUI/RoundButton.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>

namespace tarnwick::testing {

// Pictures handed out in order; the capture's own picture when there are none left.
class QueuedPictures final : public PinPicturing {
public:
    QCoro::Task<std::optional<QImage>> picture(CaptureItem item) override
    {
        ++asked;
        if (!queue.empty()) {
            // Copied out before pop_front destroys it. A queued nullopt is handed out as it
            // stands, with no fallback to the file, so a test can play a picture that cannot be
            // had.
            std::optional<QImage> next = queue.front();
            queue.pop_front();
            co_return next;
        }
        co_return ImageDecoder::load(item.historyURL.toLocalFile());
    }

    std::deque<std::optional<QImage>> queue;
    int asked = 0;
};

struct ShownToast {
    QString title;
    QString detail;
    QString symbol;
};

using brackwen::testing::runUntil;

inline void spin(int milliseconds)
{
    // The condition never holds, so the wait can end only by its time limit.
    runUntil([] { return false; }, milliseconds);
}

class PinTest : public LibraryTest {
protected:
    PinServices services()
    {
        PinServices s;
        s.pictures = pictures;
        s.toast = [this](const QString& title, const QString& detail, const QString& symbol) {
            toasts.push_back({title, detail, symbol});
        };
        // The first screen holding the point wins; no point, or one outside them all, gives the
        // last screen. The list must not be empty, as back() needs an element.
        s.visibleFrame = [this](std::optional<QPoint> at) {
            for (const QRect& screen : screens) {
                if (at && screen.contains(*at))
                    return screen;
            }
            return screens.back();
        };
        s.chooseSaveLocation = [this](QString name, QString folder) -> QCoro::Task<std::optional<QString>> {
            suggested = {name, folder};
            co_return std::optional<QString>(saveTo);
        };
        s.readLines = [this](const QImage& image, const CancellationToken& stop) {
            readings.push_back({image, stop});
            // Each reading gets a future of the same promise, so one answer serves all the
            // readings of a test.
            return lineAnswers.future();
        };
        return s;
    }

    // A stored capture of the size, captured at (x, y) of the primary screen.
    CaptureItem storedAt(int width, int height, double x = 100, double y = 80)
    {
        CapturedImage captured = capture(picture(width, height));
        captured.sourceRect = GlobalRect{x, y, double(width), double(height)};
        CaptureItem item = stored(captured);
        item.sourceRect = captured.sourceRect;
        return item;
    }

    // The pin opened for the item, once it is on screen.
    PinWindow* pinned(const CaptureItem& item)
    {
        const qsizetype before = controller.pins().size();
        // Counted before pinning: an item already pinned and visible would otherwise meet the rest
        // of the condition at once, before its picture is asked for again.
        const int asked = pictures->asked;
        controller.pin(item);
        runUntil([&] { return pictures->asked > asked && controller.pins().size() >= std::max<qsizetype>(before, 1)
                                   && controller.pins().back()->item().id() == item.id()
                                   && controller.pins().back()->panel().isVisible(); });
        // The wait may have run out, so the result is checked anew, and a failure comes back as
        // nullptr for the caller to assert on.
        if (controller.pins().isEmpty())
            return nullptr;
        PinWindow* pin = controller.pins().back();
        return pin->item().id() == item.id() ? pin : nullptr;
    }

    struct Reading {
        QImage image;
        CancellationToken stop;
    };

    std::shared_ptr<QueuedPictures> pictures = std::make_shared<QueuedPictures>();
    // The visible frames of the screens in Qt's coordinates; the mouse is on the last one.
    std::vector<QRect> screens{QRect(0, 0, 1280, 800)};
    std::vector<ShownToast> toasts;
    std::vector<Reading> readings;
    QPromise<ReaderAnswer<QList<RecognizedLine>>> lineAnswers;
    std::pair<QString, QString> suggested;
    std::optional<QString> saveTo;
    std::vector<AppAction> performed;
    // Declared after the members its services use: they exist when services() copies the pictures
    // pointer, and they outlive the controller, since members are destroyed in reverse order.
    PinController controller{library, settings, pasteboard, services()};

    void TearDown() override
    {
        // A reading still awaited ends, as the live reader's do, with an answer.
        if (!lineAnswers.future().isFinished()) {
            lineAnswers.addResult(TextRecognitionError{QStringLiteral("the text reading was stopped")});
            lineAnswers.finish();
        }
    }

    void SetUp() override
    {
        lineAnswers.start();
        controller.setPerform([this](const AppAction& action) { performed.push_back(action); });
    }
};

} // namespace tarnwick::testing
