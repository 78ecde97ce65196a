/*
 * Surrounds a real RecordingController with fakes, so a test can drive a recording from start to
 * finish without capturing anything. The fakes note calls and arguments, answer from fields the
 * test sets, and at some points can hold an answer until the test releases it. The presenter and
 * the windows it makes write into one shared Screen, which keeps their calls in a single order.
 * RecordingFixture wires these together; its helpers start a recording, wait for the set-up to
 * appear, answer it and run the event loop until the start has moved on.
 */
#pragma once

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureUI/PendingAnswer.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Recording/RecordingController.h"
#include "Tarnwick/Recording/RecordingPresenting.h"
#include "Tarnwick/Recording/RecordingStoring.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick::testing {

// A recorder that writes down each call. start() answers at once unless held; stop() gives
// the video or the error set.
class FakeRecorder final : public ScreenRecording {
public:
    bool isRecording() const override { return running; }
    void prepare(RecordingOptions options) override
    {
        calls << QStringLiteral("prepare");
        prepared = std::move(options);
    }
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions options, Events events) override
    {
        calls << QStringLiteral("start");
        started = options;
        this->events = std::move(events);
        // When held, the coroutine stays suspended until the test calls releaseStart. Passing
        // nullopt lets the start succeed and sets running; passing an error makes it fail.
        // startFailure is not looked at on this path.
        if (holdStart) {
            PendingAnswer<std::optional<CaptureError>> answer;
            // Set before the wait, so a non-empty releaseStart tells the test that start() has
            // been reached and can be answered. It is not emptied afterwards.
            releaseStart = answer.answerer();
            const std::optional<CaptureError> failure = co_await answer;
            running = !failure;
            co_return failure;
        }
        running = !startFailure;
        co_return startFailure;
    }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override { calls << QStringLiteral("resume"); }
    void restart() override { calls << QStringLiteral("restart"); }
    QCoro::Task<Result<RecordedVideo, CaptureError>> stop() override
    {
        calls << QStringLiteral("stop");
        // Cleared before the failure is looked at: a stop that fails still leaves the recorder not
        // running.
        running = false;
        if (stopFailure)
            co_return *stopFailure;
        co_return video;
    }
    QCoro::Task<> cancel() override
    {
        calls << QStringLiteral("cancel");
        running = false;
        co_return;
    }

    QStringList calls;
    std::optional<RecordingOptions> prepared;
    std::optional<RecordingOptions> started;
    Events events;
    bool running = false;
    bool holdStart = false;
    std::function<void(std::optional<CaptureError>)> releaseStart;
    std::optional<CaptureError> startFailure;
    std::optional<CaptureError> stopFailure;
    RecordedVideo video{QStringLiteral("/tmp/movie.mov"), 3.0, 400, 300, {}};
};

// Notes each delivery and GIF, then gives back what the test has set. deliverFailure ends a
// delivery with no item at all, whereas saveError travels inside a Delivery that otherwise
// succeeded, so there is still an item to hand on.
class FakeStore final : public RecordingStoring {
public:
    // Not written to calls, so tests can compare calls with exactly the deliveries and GIFs asked
    // for.
    QUrl newRecordingFile() const override { return QUrl::fromLocalFile(QStringLiteral("/tmp/in-progress/new.mov")); }
    QCoro::Task<CaptureResult<Delivery>> deliverRecording(RecordedVideo video, RecordingSettings::FileFormat format,
                                                          std::optional<QString> appName,
                                                          std::optional<QString> windowTitle, QDateTime) override
    {
        calls << QStringLiteral("deliver");
        // The arguments are kept before the hold and the failure check, so they can be read while
        // a delivery is held and after one that fails.
        delivered = video;
        deliveredFormat = format;
        deliveredApp = appName;
        deliveredTitle = windowTitle;
        if (holdDeliver) {
            PendingAnswer<bool> answer;
            releaseDeliver = answer.answerer();
            // Only the wake-up counts: the bool given to releaseDeliver is dropped. deliverFailure
            // and saveError are read after the wait, so a test may still set them while the
            // delivery is held.
            co_await answer;
        }
        if (deliverFailure)
            co_return *deliverFailure;
        Delivery delivery;
        delivery.item.record.mode = QStringLiteral("recording");
        delivery.saveError = saveError;
        co_return delivery;
    }
    QCoro::Task<CaptureResult<QUrl>> saveGIF(CaptureItem) override
    {
        calls << QStringLiteral("gif");
        if (holdGIF) {
            PendingAnswer<bool> answer;
            releaseGIF = answer.answerer();
            // releaseGIF(false) does not make the GIF fail either; gifFailure, read after this
            // wait, does.
            co_await answer;
        }
        if (gifFailure)
            co_return *gifFailure;
        co_return QUrl::fromLocalFile(QStringLiteral("/tmp/movie.gif"));
    }

    QStringList calls;
    std::optional<RecordedVideo> delivered;
    std::optional<RecordingSettings::FileFormat> deliveredFormat;
    std::optional<QString> deliveredApp;
    std::optional<QString> deliveredTitle;
    std::optional<CaptureError> deliverFailure;
    std::optional<CaptureError> saveError;
    std::optional<CaptureError> gifFailure;
    bool holdDeliver = false;
    bool holdGIF = false;
    std::function<void(bool)> releaseDeliver;
    std::function<void(bool)> releaseGIF;
};

class FakeDesktop final : public DesktopIconHiding {
public:
    bool isHidden() const override { return hidden; }
    // The cover has a window only while the icons are hidden: after hide() this is {77}, after
    // show() it is empty again.
    QList<quint32> coverWindowIDs() const override { return hidden ? QList<quint32>{77} : QList<quint32>{}; }
    void hide(HistorySettings::DesktopCover, const QString&) override
    {
        calls << QStringLiteral("hide");
        hidden = true;
    }
    void show() override
    {
        calls << QStringLiteral("show");
        hidden = false;
    }

    bool hidden = false;
    QStringList calls;
};

// Shared by the presenter and the test: what each window was asked.
struct Screen {
    QStringList calls;
    struct Toast {
        QString title;
        QString detail;
        QString symbol;
        bool operator==(const Toast&) const = default;
    };
    std::vector<Toast> toasts;
    QStringList toastTitles() const
    {
        QStringList titles;
        for (const Toast& t : toasts)
            titles << t.title;
        return titles;
    }
};

// Holds a rectangle and draws nothing. propose() and follow() both move it without calling
// onChange and differ only in what they log; drag() is the one that reports a change back.
class FakeFrame final : public RecordingFrameShowing {
public:
    FakeFrame(Screen& screen, GlobalRect rect, GlobalRect bounds) : bounds(bounds), m_screen(screen), m_rect(rect) { }
    ~FakeFrame() override
    {
        // A new frame may be made before the old one is destroyed. The slot then already points to
        // the new one, and the comparison keeps the old frame's destructor from clearing it.
        if (slot && *slot == this)
            *slot = nullptr;
    }

    GlobalRect rect() const override { return m_rect; }
    void show() override { m_screen.calls << QStringLiteral("frame.show"); }
    void propose(const GlobalRect& rect) override
    {
        m_screen.calls << QStringLiteral("frame.propose");
        m_rect = rect;
    }
    void follow(const GlobalRect& rect) override
    {
        m_screen.calls << QStringLiteral("frame.follow");
        m_rect = rect;
    }
    void setAdjustable(bool adjustable) override { this->adjustable = adjustable; }
    void setOnChange(Changed onChange) override { this->onChange = std::move(onChange); }
    void close() override { m_screen.calls << QStringLiteral("frame.close"); }

    // The user drags the frame.
    void drag(const GlobalRect& rect)
    {
        // Moved before the callback, so a handler that asks for rect() gets the dragged place.
        m_rect = rect;
        if (onChange)
            onChange(rect);
    }

    GlobalRect bounds;
    bool adjustable = false;
    Changed onChange;
    FakeFrame** slot = nullptr;

private:
    Screen& m_screen;
    GlobalRect m_rect;
};

class FakeSetup final : public RecordingSetupChoosing {
public:
    FakeSetup(Screen& screen, int width, int height, bool editable, RecordingSettings settings,
              RecordingPresenting::SizeTyped onSize)
        : editable(editable), settings(std::move(settings)), onSize(std::move(onSize)), m_screen(screen),
          m_width(width), m_height(height)
    {
    }
    ~FakeSetup() override
    {
        // Same rule as for the frame: only the set-up the slot still points to may clear it.
        if (slot && *slot == this)
            *slot = nullptr;
    }

    QCoro::Task<RecordingChoice> choose(std::optional<GlobalRect> near, std::optional<DisplayInfo> on,
                                        CoordinateSpace) override
    {
        m_screen.calls << QStringLiteral("setup.choose");
        // std::exchange empties onReady before calling it, so a handler runs at most once, and one
        // set from inside the call is kept for the next choose().
        if (onReady)
            std::exchange(onReady, {})();
        chosenNear = near;
        chosenOn = on;
        // done() answers through m_answer, so this relies on copies of a PendingAnswer sharing one
        // answer. The local copy lives in the coroutine frame, and from here on choose() no longer
        // touches the set-up's members.
        PendingAnswer<RecordingChoice> answer = m_answer;
        co_return co_await answer;
    }
    void place(std::optional<GlobalRect> near, std::optional<DisplayInfo>, CoordinateSpace) override
    {
        placedNear = near;
    }
    void setOnReady(Ready ready) override { onReady = std::move(ready); }
    void done(RecordingChoice choice) override
    {
        m_screen.calls << QStringLiteral("setup.done ") + rawValue(choice);
        m_answer.answerer()(choice);
    }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    // Setting a size does not call onSize, so a size written by the controller does not come back
    // to it as typed. Only type() reports one.
    void setWidth(int width) override { m_width = width; }
    void setHeight(int height) override { m_height = height; }
    void apply(RecordingSettings& into) const override
    {
        // These two fields are the only ones written; the rest of the caller's settings stay as
        // they were.
        into.recordsGIF = makesGIF;
        into.recordsMicrophone = microphone;
    }

    // The user types a size.
    void type(int width, int height)
    {
        m_width = width;
        m_height = height;
        // Called without a check, unlike the frame's onChange, so a set-up used with type() must
        // be made with a callback.
        onSize(width, height);
    }

    bool editable;
    RecordingSettings settings;
    RecordingPresenting::SizeTyped onSize;
    std::optional<GlobalRect> chosenNear;
    std::optional<DisplayInfo> chosenOn;
    std::optional<GlobalRect> placedNear;
    bool makesGIF = false;
    bool microphone = true;
    FakeSetup** slot = nullptr;
    Ready onReady;

private:
    Screen& m_screen;
    int m_width;
    int m_height;
    PendingAnswer<RecordingChoice> m_answer;
};

// Logs show and hide, and keeps perform public so a test can call it as the bar would.
class FakeBar final : public RecordingBarShowing {
public:
    FakeBar(Screen& screen, RecordingPresenting::Perform perform) : perform(std::move(perform)), m_screen(screen) { }
    void show(const RecordingTarget&, CoordinateSpace) override { m_screen.calls << QStringLiteral("bar.show"); }
    void hide() override { m_screen.calls << QStringLiteral("bar.hide"); }

    RecordingPresenting::Perform perform;

private:
    Screen& m_screen;
};

// The windows made here refer to the Screen, and the frame and set-up also point back to fields of
// this presenter, so both must outlive them.
class FakePresenter final : public RecordingPresenting {
public:
    explicit FakePresenter(Screen& screen) : m_screen(screen) { }

    std::unique_ptr<RecordingFrameShowing> makeFrame(const GlobalRect& rect, const GlobalRect& bounds,
                                                     CoordinateSpace) override
    {
        auto made = std::make_unique<FakeFrame>(m_screen, rect, bounds);
        // Lets the frame's destructor set the presenter's pointer back to null.
        made->slot = &frame;
        frame = made.get();
        return made;
    }
    std::unique_ptr<RecordingSetupChoosing> makeSetup(double width, double height, bool editableSize,
                                                      const RecordingSettings& settings, SizeTyped onSize) override
    {
        // int() drops the fraction: a width of 640.7 becomes 640.
        auto made = std::make_unique<FakeSetup>(m_screen, int(width), int(height), editableSize, settings,
                                                std::move(onSize));
        made->slot = &setup;
        // Kept here as well as in the set-up, so a test can read it after the set-up is gone.
        setupEditable = editableSize;
        // A test sets nextGIF before the start, because the set-up takes its value here and
        // apply() later writes it to recordsGIF.
        made->makesGIF = nextGIF;
        made->microphone = settings.recordsMicrophone;
        setup = made.get();
        return made;
    }
    std::unique_ptr<RecordingBarShowing> makeBar(const RecordingStatus&, Perform perform) override
    {
        auto made = std::make_unique<FakeBar>(m_screen, std::move(perform));
        bar = made.get();
        return made;
    }
    QCoro::Task<bool> countdown(int seconds, DisplayInfo, CoordinateSpace, CancellationToken token) override
    {
        m_screen.calls << QStringLiteral("countdown %1").arg(seconds);
        // When not held, the countdown answers at once with countdownRuns, whatever the seconds or
        // the token say.
        if (!holdCountdown)
            co_return countdownRuns;
        PendingAnswer<bool> answer;
        releaseCountdown = answer.answerer();
        const bool ran = co_await answer;
        // The token is read after the wait, so releaseCountdown(true) still gives false if the
        // countdown was cancelled while held.
        co_return ran && !token.isCancelled();
    }
    void toast(const QString& title, const QString& detail, const QString& symbol) override
    {
        m_screen.toasts.push_back({title, detail, symbol});
    }

    // The latest of each while it lives; the controller owns them.
    FakeFrame* frame = nullptr;
    FakeSetup* setup = nullptr;
    FakeBar* bar = nullptr;
    bool nextGIF = false;
    std::optional<bool> setupEditable;
    bool countdownRuns = true;
    bool holdCountdown = false;
    std::function<void(bool)> releaseCountdown;

private:
    Screen& m_screen;
};

// A controller over fakes, its clock moved by the test.
struct RecordingFixture {
    // The defaults path is built from XDG_CONFIG_HOME, so the test run has to set it; unset, the
    // path would begin at the root. The controller and the callbacks keep references into this
    // object, so a fixture must stay where it was made.
    RecordingFixture()
        : defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")),
          settings(defaults),
          presenter(screen),
          controller(recorder, store, settings, desktop,
                     [this](quint32 id) { return windowFrames.contains(id) ? std::optional(windowFrames[id]) : std::nullopt; },
                     [] { return CoordinateSpace{800}; }, presenter,
                     [this]() -> QCoro::Task<bool> {
                         ++microphoneAsked;
                         co_return microphoneGranted;
                     },
                     RecordingClock{sleeper, [this] { return now; }})
    {
        // Read, changed and written back, so the other settings keep their values. A test that
        // wants a countdown sets its own seconds after the fixture is made.
        RecordingSettings recording = settings.recording();
        recording.countdownSeconds = 0;
        settings.setRecording(recording);
        controller.setOnFinished([this](const CaptureItem& item, const std::optional<QImage>&) {
            finished.push_back(item);
            // Counts the toasts already shown at the hand-on, which lets a test tell which notices
            // came before it and which after.
            toastsAtFinish = int(screen.toasts.size());
        });
    }

    RecordingPhase phase() const { return controller.status().phase(); }
    bool waitFor(RecordingPhase wanted) { return brackwen::testing::runUntil([&] { return phase() == wanted; }, 5000); }

    // Started on the target and chosen in the set-up as given: recording (or whatever the
    // start came to) once the event loop has run.
    void record(const RecordingTarget& target, RecordingChoice choice = RecordingChoice::video)
    {
        controller.start(target);
        // A failed ASSERT leaves only this helper, not the test that called it. Waiting for the
        // pointer also keeps done() from being called on a null set-up.
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return presenter.setup != nullptr; }));
        presenter.setup->done(choice);
        // The result is not checked, because a start may also end in a failure; the test looks at
        // the phase itself.
        brackwen::testing::runUntil([&] { return phase() != RecordingPhase::starting; });
    }

    // Started and chosen, held in the recorder's start (holdStart).
    void chooseVideoUntilTheRecorderStarts(const RecordingTarget& target)
    {
        controller.start(target);
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return presenter.setup != nullptr; }));
        presenter.setup->done(RecordingChoice::video);
        // Needs recorder.holdStart set beforehand. Without it releaseStart stays empty and this
        // wait fails.
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return bool(recorder.releaseStart); }));
    }

    void advance(std::chrono::milliseconds by)
    {
        // Moves only the time the controller reads. Pending sleeps are released separately,
        // through sleeper.
        now += by;
    }

    // The height of 800 is the number the fixture also gives to CoordinateSpace.
    static DisplayInfo display() { return DisplayInfo{1, GlobalRect(0, 0, 1280, 800), 1, 0}; }
    static RecordingTarget area(GlobalRect rect = GlobalRect(100, 100, 400, 300))
    {
        return RecordingTarget{RecordingTarget::Area{rect, display()}};
    }
    static RecordingTarget window(bool withDisplay = true)
    {
        WindowInfo info{42, GlobalRect(50, 60, 640, 480), 1234, QStringLiteral("Editor"), QStringLiteral("notes.txt")};
        // Without a display the target still carries the window's details, for the case where the
        // window's display is not known.
        return RecordingTarget{RecordingTarget::Window{info, withDisplay ? std::optional(display()) : std::nullopt}};
    }
    static RecordingTarget wholeDisplay() { return RecordingTarget{RecordingTarget::Display{display()}}; }

    kestrin::UserDefaults defaults;
    SettingsStore settings;
    FakeRecorder recorder;
    FakeStore store;
    FakeDesktop desktop;
    Screen screen;
    FakePresenter presenter;
    ManualSleeper sleeper{ManualSleeper::Mode::held};
    RecordingClock::Instant now{std::chrono::seconds(1000)};
    // Looked up at each call, so a test can move or remove a window midway. It starts empty, and
    // an id that is not in it gives nullopt.
    QHash<quint32, GlobalRect> windowFrames;
    bool microphoneGranted = true;
    int microphoneAsked = 0;
    std::vector<CaptureItem> finished;
    // -1 means nothing was handed on, which differs from 0, a hand-on before the first toast.
    int toastsAtFinish = -1;
    // Must stay the last member. It is built from the ones above, and being destroyed first it can
    // let go of its windows while the presenter, whose pointers their destructors clear, and the
    // Screen still exist.
    RecordingController controller;
};

} // namespace tarnwick::testing
