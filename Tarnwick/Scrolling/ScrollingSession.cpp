/*
 * Runs the frame loop of a capture and decides after each frame whether to scroll. run() pulls a
 * frame, stitches it on a worker thread and passes the outcome to handle(), which updates the
 * counts and flags; these then choose between takeBack(), autoScroll() and recover(). The public
 * calls only change state on the main thread, and the loop notices it after its next wait. Once
 * the phase leaves running, the loop ends and finalImage() renders what was stitched.
 */
#include "Tarnwick/Scrolling/ScrollingSession.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"
#include "Tarnwick/Scrolling/ScrollingText.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QCoreApplication>
#include <QPalette>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;

template <typename Case>
bool is(const Stitcher::Outcome& outcome)
{
    return std::holds_alternative<Case>(outcome.value);
}

// Carries the changed copy of the stitcher back from the worker together with what its last frame
// did.
struct Stitched {
    TwoWayStitcher stitcher;
    Stitcher::Outcome outcome;
};

} // namespace

SessionClock SessionClock::live()
{
    return {kestrin::Sleeper::monotonic(), [] { return std::chrono::steady_clock::now(); }};
}

// With 900 rows and 120 pixels a click, two thirds are 600 rows, so 5 clicks if maxClicks allows.
// With 100 rows the floor gives 0, which the clamp lifts to 1 so that a step always moves.
int ScrollingSession::clicksFor(int frameRows, std::optional<double> pixelsPerClick)
{
    if (!pixelsPerClick || !(*pixelsPerClick > 0) || frameRows <= 0)
        return 1;
    const double clicks = std::floor(frameRows * 2.0 / 3.0 / *pixelsPerClick);
    return int(std::clamp(clicks, 1.0, double(ScrollPosting::maxClicks)));
}

ScrollingSession::ScrollingSession(std::unique_ptr<AreaCapturing> area, const GlobalRect& rect,
                                   ScrollPosting& scroller, SessionClock clock)
    : m_area(std::move(area))
    , m_scroller(scroller)
    , m_clock(std::move(clock))
    , m_center{rect.midX(), rect.midY()}
{
    // Far enough back that userScrolledLately() is false until the user really scrolls.
    m_lastUserScroll = m_clock.now() - std::chrono::hours(1);
}

ScrollingSession::~ScrollingSession() = default;

// Emits changed() only for a real change, so callers can set the same value on every frame without
// waking the views.
template <typename T>
void ScrollingSession::set(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

// Only a running session can end, so the first ending stands: a finish after a cancel changes
// nothing.
void ScrollingSession::finish()
{
    if (m_phase == Phase::running)
        set(m_phase, Phase::done);
}

void ScrollingSession::copyAndFinish()
{
    // The copy flag is set before the phase, so whoever reacts to the end already sees it.
    if (m_phase != Phase::running)
        return;
    set(m_copiesOnly, true);
    set(m_phase, Phase::done);
}

void ScrollingSession::cancel()
{
    if (m_phase == Phase::running)
        set(m_phase, Phase::cancelled);
}

void ScrollingSession::userScrolled()
{
    m_lastUserScroll = m_clock.now();
    // What the page does now is no longer our clicks' doing.
    m_measuring.reset();
    m_overshot = false;
    set(m_isRecovering, false);
}

void ScrollingSession::toggleAutoScroll()
{
    if (m_isAutoScrolling) {
        set(m_isAutoScrolling, false);
    } else if (m_scroller.isAllowed()) {
        set(m_isAutoScrolling, true);
        // Auto-scroll counts as the start even before a row is added, and from here resize() is
        // refused.
        start();
    } else {
        m_scroller.askForPermission();
        notice(scrollingText("Allow Accessibility to scroll automatically"),
               scrollingText("This X server has no XTEST extension: scroll the page by hand."),
               QStringLiteral("hand.raised.fill"),
               SymbolIcon::icon(QStringLiteral("hand.raised.fill"), QPalette().color(QPalette::Text)));
    }
}

bool ScrollingSession::resize(std::unique_ptr<AreaCapturing> area, const GlobalRect& rect)
{
    if (m_hasStarted || m_phase != Phase::running)
        return false;
    m_area->stop();
    // A frame() of the old stream may still be under way: the loop keeps it alive until then.
    m_area = std::shared_ptr<AreaCapturing>(std::move(area));
    m_center = GlobalPoint{rect.midX(), rect.midY()};
    // Until a frame of the new area arrives, clicksFor() gets 0 rows and answers one click.
    m_frameRows = 0;
    // Makes run() drop a frame or a stitching result that was requested for the old area.
    ++m_generation;
    m_stitcher = TwoWayStitcher(maxHeight);
    set(m_scrollsUp, false);
    set(m_height, 0);
    m_preview.reset();
    set(m_lostTrack, false);
    emit changed();
    return true;
}

QCoro::Task<std::optional<QImage>> ScrollingSession::run()
{
    Counts counts;
    // The phase can change during any wait below. A frame already requested is still stitched, but
    // the checks before each scroll keep the page from moving after the end.
    while (m_phase == Phase::running) {
        const int generation = m_generation;
        const std::shared_ptr<AreaCapturing> area = m_area;
        auto requesting = area->frame();
        const CaptureResult<QImage> frame = co_await requesting;
        // Compared before the error is looked at, so a failure caused by stopping the old stream
        // is not counted as a missed frame.
        if (generation != m_generation)
            continue;
        if (!frame) {
            auto pausing = missed(counts, frame.error());
            co_await pausing;
            continue;
        }
        counts.missedFrames = 0;
        m_frameRows = frame.value().height();
        // Tasks and futures are made apart from their co_await: g++ 12 can destroy a
        // temporary inside it twice.
        QFuture<Stitched> stitching = QtConcurrent::run([copy = m_stitcher, image = frame.value()]() mutable {
            // The worker changes its own copy, so m_stitcher can be read on the main thread
            // meanwhile. The copy replaces it only if the area is still the same; otherwise it
            // would bring back rows of the old area.
            const Stitcher::Outcome outcome = copy.add(image);
            return Stitched{std::move(copy), outcome};
        });
        const Stitched stitched = co_await stitching;
        if (generation != m_generation)
            continue;
        m_stitcher = stitched.stitcher;
        set(m_scrollsUp, m_stitcher.direction() == TwoWayStitcher::Direction::up);
        handle(stitched.outcome, counts);
        // Taking a step back comes before a new one: scrolling on from here would move the page
        // further from the image.
        if (m_overshot && m_phase == Phase::running) {
            auto takingBack = takeBack(counts);
            co_await takingBack;
        } else if (m_isAutoScrolling && m_phase == Phase::running) {
            auto scrolling = autoScroll(stitched.outcome, counts);
            co_await scrolling;
        }
        // Tested after the branches above, as handle() switches auto-scroll off when track is
        // lost; recovery can then begin with the same frame.
        if (m_lostTrack && !m_isAutoScrolling && m_phase == Phase::running) {
            auto recovering = recover(counts);
            co_await recovering;
        }
        // Gives the event loop a turn even when frames come without a wait, so that input and
        // repaints get through.
        auto yielding = QCoro::sleepFor(0ms);
        co_await yielding;
    }
    m_area->stop();
    if (m_phase != Phase::done)
        co_return std::nullopt;
    auto making = finalImage(counts);
    co_return co_await making;
}

QCoro::Task<> ScrollingSession::missed(Counts& counts, const CaptureError& error)
{
    ++counts.missedFrames;
    // Equality, not a lower bound, shows the failure once. With 20 misses and a pause of 100 ms
    // after each, it comes after about two seconds plus the time of the requests; a good frame in
    // between starts the count again.
    if (counts.missedFrames == maxMissedFrames) {
        const bool keeps = m_stitcher.height() > 0;
        Feedback::failed(QStringLiteral("Scrolling capture"),
                         CaptureError::captureFailed(QStringLiteral("No frames: ") + logDescription(error)), m_log,
                         scrollingText("The area cannot be captured anymore"),
                         keeps ? scrollingText("The image ends where the capture stopped.") : QString());
        // What was stitched is the user's work: it is delivered, not dropped.
        if (m_phase == Phase::running)
            set(m_phase, keeps ? Phase::done : Phase::cancelled);
    }
    auto pausing = m_clock.sleeper.sleep(missedFramePause);
    co_await pausing;
}

void ScrollingSession::handle(const Stitcher::Outcome& outcome, Counts& counts)
{
    // Goes first, because the Lost case below reads the rows measured so far.
    measure(outcome);
    if (is<Stitcher::Outcome::Added>(outcome) || is<Stitcher::Outcome::First>(outcome)) {
        recovered(counts);
        // The first frame is no movement, so the area can still be resized after it.
        if (is<Stitcher::Outcome::Added>(outcome))
            start();
        counts.lostFrames = 0;
        counts.offTheImage = false;
        counts.stillFrames = 0;
        set(m_lostTrack, false);
        set(m_height, m_stitcher.height());
        refreshPreview();
    } else if (is<Stitcher::Outcome::Revisited>(outcome)) {
        recovered(counts);
        counts.lostFrames = 0;
        counts.offTheImage = false;
        set(m_lostTrack, false);
    } else if (is<Stitcher::Outcome::Unchanged>(outcome)) {
        // The page at rest: it tells nothing of where the lost frames belong.
        counts.offTheImage = false;
        return;
    } else if (is<Stitcher::Outcome::Lost>(outcome)) {
        ++counts.lostFrames;
        counts.offTheImage = true;
        // Unchanged frames do not reset the count: Lost, Unchanged, Lost, Lost reaches three. Only
        // a placed frame clears it.
        const bool lost = counts.lostFrames >= lostFramesForLostTrack;
        // Lost right after our own step, with nothing of it placed: the step went past the
        // area, and is taken back. Once some of it was placed, the page itself changed.
        if (lost && m_isAutoScrolling && m_measuring && m_measuring->rows == 0 && !userScrolledLately()) {
            // Returns with auto-scroll still on and the track not yet called lost, so run() goes
            // to takeBack(). That empties m_measuring, so if the next frame is lost too, this case
            // no longer applies and the track is given up.
            m_overshot = true;
            return;
        }
        set(m_lostTrack, lost);
        if (m_lostTrack && m_isAutoScrolling)
            set(m_isAutoScrolling, false);
    } else if (is<Stitcher::Outcome::Full>(outcome)) {
        notice(scrollingText("The image is as long as it can be"), QString(), QStringLiteral("ruler"),
               SymbolIcon::icon(QStringLiteral("ruler"), QPalette().color(QPalette::Text)));
        finish();
    }
}

// Steps only from an unchanged frame, when the page has come to rest, so that the rows of one step
// are not mixed with the next.
QCoro::Task<> ScrollingSession::autoScroll(const Stitcher::Outcome& outcome, Counts& counts)
{
    if (!is<Stitcher::Outcome::Unchanged>(outcome))
        co_return;
    // The user's own wheel wins: a page at rest just after it is not the page's end.
    if (userScrolledLately())
        co_return;
    // Added rows set this back to 0. On a page that stays still, the first three frames each post
    // a step and the fourth ends the scrolling.
    ++counts.stillFrames;
    if (counts.stillFrames >= stillFramesForEnd) {
        // Still one screen after our steps: the page ignores the wheel (a pager in a terminal
        // does), it has not ended.
        if (m_stitcher.height() <= m_frameRows)
            stillPage(counts);
        else
            finish();
        co_return;
    }
    const int clicks = clicksPerStep();
    // A page not yet repainted after the last step: those clicks still wait for their rows.
    if (m_measuring && m_measuring->rows == 0)
        m_measuring->clicks += clicks;
    else
        m_measuring = Measuring{clicks, 0};
    // The sign follows the direction stitched so far: positive clicks go down, negative ones up.
    m_scroller.scroll(m_scrollsUp ? -clicks : clicks, m_center);
    auto pausing = m_clock.sleeper.sleep(scrollPause);
    co_await pausing;
}

void ScrollingSession::stillPage(Counts& counts)
{
    m_log.info(QStringLiteral("Scrolling capture: the page did not move under the wheel; auto-scroll stopped"));
    // Switching auto-scroll on again gets a full set of tries, and the clicks that moved nothing
    // do not count in the next measurement.
    counts.stillFrames = 0;
    m_measuring.reset();
    notice(scrollingText("The page did not move"),
           scrollingText("It does not scroll with the mouse wheel. Scroll it by hand, with its own keys "
                         "if need be, then press Done."),
           Feedback::warningSymbol, Feedback::warningIcon());
    set(m_isAutoScrolling, false);
}

// Collects rows until the page rests, then divides. One click that adds 80 and then 40 rows gives
// 120 pixels a click; two clicks that waited together and added 240 give the same.
void ScrollingSession::measure(const Stitcher::Outcome& outcome)
{
    if (!m_measuring)
        return;
    if (const auto* added = std::get_if<Stitcher::Outcome::Added>(&outcome.value)) {
        m_measuring->rows += added->rows;
        return;
    }
    // Rest without any rows keeps the measurement open, as the page may not have repainted yet.
    if (!is<Stitcher::Outcome::Unchanged>(outcome) || m_measuring->rows == 0)
        return;
    // At rest again: the rows came from our clicks. The largest distance seen is kept, as a
    // click near the page's end moves less.
    const double perClick = double(m_measuring->rows) / m_measuring->clicks;
    m_measuring.reset();
    if (m_pixelsPerClick && *m_pixelsPerClick >= perClick)
        return;
    m_pixelsPerClick = perClick;
    m_log.info(QStringLiteral("Scrolling capture: one wheel click moves %1 px").arg(perClick, 0, 'f', 1));
}

QCoro::Task<> ScrollingSession::takeBack(Counts& counts)
{
    // Read before the reset, since exactly this many clicks must be undone, including those added
    // up over several steps.
    const int clicks = m_measuring ? m_measuring->clicks : 0;
    m_measuring.reset();
    m_overshot = false;
    counts.stillFrames = 0;
    if (clicks <= 0)
        co_return;
    m_scroller.scroll(m_scrollsUp ? clicks : -clicks, m_center);
    // After 8 clicks went too far, the next steps are at most 4. A single click cannot be halved,
    // so auto-scroll stops below.
    m_clickLimit = std::max(1, clicks / 2);
    if (clicks == 1) {
        m_log.info(QStringLiteral("Scrolling capture: one wheel click moves the page past the area; auto-scroll stopped"));
        set(m_isAutoScrolling, false);
        notice(scrollingText("Scroll this page by hand"),
               scrollingText("One wheel step moves it further than the area shows."),
               Feedback::warningSymbol, Feedback::warningIcon());
    } else {
        m_log.info(QStringLiteral("Scrolling capture: %1 clicks went past the area; taken back").arg(clicks));
    }
    auto pausing = m_clock.sleeper.sleep(scrollPause);
    co_await pausing;
}

// Makes one step against the stitching direction for each call, and run() calls it again after the
// next frame until handle() sees a frame placed. Without a known direction there is no way back to
// choose.
QCoro::Task<> ScrollingSession::recover(Counts& counts)
{
    const auto direction = m_stitcher.direction();
    if (!direction || !m_scroller.isAllowed() || userScrolledLately())
        co_return;
    // The count stays at the limit, so no further steps are posted until recovered() resets it;
    // the log line appears once, as m_isRecovering is cleared with it.
    if (counts.recoverySteps >= maxRecoverySteps) {
        if (m_isRecovering) {
            m_log.info(QStringLiteral("Scrolling capture: the stitched part was not found again"));
            set(m_isRecovering, false);
        }
        co_return;
    }
    if (counts.recoverySteps == 0)
        m_log.info(QStringLiteral("Scrolling capture: going back to the stitched part"));
    ++counts.recoverySteps;
    set(m_isRecovering, true);
    // Unmeasured, 600 rows give 400 / 50 = 8 clicks, if maxClicks allows. The limit set by
    // takeBack() does not apply here.
    const int clicks = clicksFor(m_frameRows, m_pixelsPerClick.value_or(assumedPixelsPerClick));
    m_scroller.scroll(*direction == TwoWayStitcher::Direction::down ? -clicks : clicks, m_center);
    auto pausing = m_clock.sleeper.sleep(scrollPause);
    co_await pausing;
}

bool ScrollingSession::userScrolledLately() const
{
    return m_clock.now() - m_lastUserScroll < userQuietTime;
}

void ScrollingSession::recovered(Counts& counts)
{
    if (m_isRecovering) {
        m_log.info(QStringLiteral("Scrolling capture: found the stitched part again after %1 steps")
                       .arg(counts.recoverySteps));
        set(m_isRecovering, false);
    }
    // Each new jump gets the full number of steps.
    counts.recoverySteps = 0;
}

void ScrollingSession::start()
{
    // The flag is set before the callback runs, so a call from within it returns here.
    if (m_hasStarted)
        return;
    set(m_hasStarted, true);
    if (m_onStart)
        m_onStart();
}

void ScrollingSession::notice(const QString& title, const QString& detail, const QString& symbol, const QIcon& icon)
{
    if (m_notify)
        m_notify(title, detail, symbol, icon);
    else
        kestrin::Toast::show(title, detail, symbol, icon);
}

void ScrollingSession::refreshPreview()
{
    // Only one drawing runs at a time. However many frames arrive meanwhile, they lead to a single
    // redraw, which uses the newest stitcher.
    if (m_drawingPreview) {
        m_previewIsStale = true;
        return;
    }
    m_drawingPreview = true;
    [[maybe_unused]] const auto drawing = drawPreview(this, m_stitcher, m_alive);
}

// Static, with its own stitcher and a weak pointer, because the session may be destroyed during
// the wait: self must not be touched before alive was checked.
QCoro::Task<> ScrollingSession::drawPreview(ScrollingSession* self, TwoWayStitcher stitcher, std::weak_ptr<bool> alive)
{
    QFuture<std::optional<QImage>> drawing = QtConcurrent::run([stitcher] { return stitcher.preview(previewWidth); });
    std::optional<QImage> preview = co_await drawing;
    if (alive.expired())
        co_return;
    self->m_preview = std::move(preview);
    self->m_drawingPreview = false;
    emit self->changed();
    // Cleared before the new drawing starts, so a request that comes during that one is noted
    // afresh.
    if (std::exchange(self->m_previewIsStale, false))
        self->refreshPreview();
}

QCoro::Task<std::optional<QImage>> ScrollingSession::finalImage(const Counts& counts)
{
    // Finishing before the first frame was stitched gives nothing, although the phase is done.
    if (m_stitcher.height() <= 0)
        co_return std::nullopt;
    // The latest frames were never glued on: the image ends at the jump.
    if (counts.offTheImage) {
        set(m_stoppedAtJump, true);
        m_log.info(QStringLiteral("Scrolling capture: finished before the page was found again after a jump"));
        notice(scrollingText("The capture stopped at the jump"),
               scrollingText("The page jumped and was not found again; the image ends at the last part that fits."),
               Feedback::warningSymbol, Feedback::warningIcon());
    }
    // Renders from a copy on a worker, as a tall image would hold up the main thread.
    QFuture<std::optional<QImage>> drawing = QtConcurrent::run([stitcher = m_stitcher] { return stitcher.image(); });
    co_return co_await drawing;
}

} // namespace tarnwick
