#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Stitching/TwoWayStitcher.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/X11/AreaCapturing.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"

#include <QIcon>
#include <QImage>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

// The time of a scrolling capture: its pauses and the moment now. Tests bring their own.
struct SessionClock {
    using TimePoint = std::chrono::steady_clock::time_point;

    kestrin::Sleeper& sleeper;
    std::function<TimePoint()> now;

    static SessionClock live();
};

// One scrolling capture: pulls frames of the area, stitches them into one tall image,
// scrolls the page by itself when asked, scrolls back when the stitcher has lost its
// place, and ends with the image (done) or nothing (cancelled). Main thread; the views
// follow it through changed().
//
// How far one wheel click moves differs between applications (a browser 120 pixels, a
// terminal a few lines), so auto-scroll starts with one click, learns the distance from
// the rows the stitcher placed, and then steps about two thirds of the area at a time. A
// step that went past the area is taken back and halved.
class ScrollingSession final : public QObject {
    Q_OBJECT

public:
    enum class Phase { running, done, cancelled };

    static constexpr int maxHeight = 40000;
    static constexpr int maxMissedFrames = 20;
    static constexpr std::chrono::milliseconds missedFramePause{100};
    static constexpr int lostFramesForLostTrack = 3;
    static constexpr int stillFramesForEnd = 4;
    static constexpr std::chrono::milliseconds scrollPause{120};
    static constexpr std::chrono::milliseconds userQuietTime{300};
    static constexpr int maxRecoverySteps = 40;
    // What a click is taken to move before one was measured, for scrolling back only.
    static constexpr int assumedPixelsPerClick = 50;
    static constexpr int previewWidth = 180;

    ScrollingSession(std::unique_ptr<AreaCapturing> area, const GlobalRect& rect, ScrollPosting& scroller,
                     SessionClock clock = SessionClock::live());
    ~ScrollingSession() override;

    // The frame loop; the stitched image when the capture ends as done, else nothing.
    // Called once.
    QCoro::Task<std::optional<QImage>> run();

    void finish();
    void copyAndFinish();
    void cancel();
    void toggleAutoScroll();
    void userScrolled();
    // Takes a new area before the capture has started; whether it did.
    bool resize(std::unique_ptr<AreaCapturing> area, const GlobalRect& rect);

    Phase phase() const { return m_phase; }
    int height() const { return m_height; }
    const std::optional<QImage>& preview() const { return m_preview; }
    bool isAutoScrolling() const { return m_isAutoScrolling; }
    bool lostTrack() const { return m_lostTrack; }
    bool isRecovering() const { return m_isRecovering; }
    bool scrollsUp() const { return m_scrollsUp; }
    bool copiesOnly() const { return m_copiesOnly; }
    bool hasStarted() const { return m_hasStarted; }
    // Whether the image ended where the page jumped away (the stitcher had not found its
    // place again when the capture finished).
    bool stoppedAtJump() const { return m_stoppedAtJump; }
    // Wheel clicks of one auto-scroll step.
    int clicksPerStep() const { return std::min(clicksFor(m_frameRows, m_pixelsPerClick), m_clickLimit); }
    // How far one of our wheel clicks moved this page, in frame pixels, once measured.
    std::optional<double> pixelsPerClick() const { return m_pixelsPerClick; }
    GlobalPoint center() const { return m_center; }

    // Called once, when the capture starts (the first stitched movement, or auto-scroll).
    void setOnStart(std::function<void()> onStart) { m_onStart = std::move(onStart); }
    // Shows a notice of the session (a toast): title, detail, symbol and its picture.
    using Notify = std::function<void(const QString&, const QString&, const QString&, const QIcon&)>;
    // Where the user looks while the capture runs (the windows say); without it, a toast
    // at its usual place.
    void setNotify(Notify notify) { m_notify = std::move(notify); }

    // Wheel clicks that move about two thirds of frames that many rows tall, which leaves
    // the stitcher enough rows to place the next frame beside a fixed header and footer;
    // one while the distance of a click is unknown.
    static int clicksFor(int frameRows, std::optional<double> pixelsPerClick);

signals:
    // Any of the values the views show changed.
    void changed();

private:
    struct Counts {
        int lostFrames = 0;
        int missedFrames = 0;
        int stillFrames = 0;
        int recoverySteps = 0;
        // The latest frame could not be placed: the page shows what the image lacks.
        bool offTheImage = false;
    };
    // Our clicks since the page was last at rest, and the rows they added.
    struct Measuring {
        int clicks = 0;
        int rows = 0;
    };

    QCoro::Task<> missed(Counts& counts, const CaptureError& error);
    void handle(const Stitcher::Outcome& outcome, Counts& counts);
    QCoro::Task<> autoScroll(const Stitcher::Outcome& outcome, Counts& counts);
    // Auto-scroll moved nothing at all: it stops, the capture stays open for the user's hand.
    void stillPage(Counts& counts);
    QCoro::Task<> recover(Counts& counts);
    QCoro::Task<> takeBack(Counts& counts);
    void measure(const Stitcher::Outcome& outcome);
    void recovered(Counts& counts);
    bool userScrolledLately() const;
    void start();
    void notice(const QString& title, const QString& detail, const QString& symbol, const QIcon& icon);
    void refreshPreview();
    static QCoro::Task<> drawPreview(ScrollingSession* self, TwoWayStitcher stitcher, std::weak_ptr<bool> alive);
    QCoro::Task<std::optional<QImage>> finalImage(const Counts& counts);
    template <typename T>
    void set(T& field, T value);

    Phase m_phase = Phase::running;
    int m_height = 0;
    std::optional<QImage> m_preview;
    bool m_isAutoScrolling = false;
    bool m_lostTrack = false;
    bool m_isRecovering = false;
    SessionClock::TimePoint m_lastUserScroll;
    bool m_scrollsUp = false;
    bool m_copiesOnly = false;
    bool m_hasStarted = false;
    bool m_stoppedAtJump = false;
    std::function<void()> m_onStart;
    Notify m_notify;
    TwoWayStitcher m_stitcher{maxHeight};
    std::shared_ptr<AreaCapturing> m_area;
    ScrollPosting& m_scroller;
    SessionClock m_clock;
    GlobalPoint m_center;
    int m_frameRows = 0;
    std::optional<double> m_pixelsPerClick;
    std::optional<Measuring> m_measuring;
    // Lowered when a step went past the area.
    int m_clickLimit = ScrollPosting::maxClicks;
    // Our last step went past the area: it is to be scrolled back.
    bool m_overshot = false;
    int m_generation = 0;
    AppLog m_log{LogCategory::capture};
    bool m_drawingPreview = false;
    bool m_previewIsStale = false;
    // Tells a preview rendering that finishes after the session is gone to drop its result.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarnwick
