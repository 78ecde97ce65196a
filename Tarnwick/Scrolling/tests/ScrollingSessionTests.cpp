/*
 * Runs whole scrolling captures against a fake page and a clock that moves without real waiting,
 * then compares the stitched image with the page pixel by pixel. A test is a script keyed by the
 * number of the frame request: its callback runs before that frame is handed out and can move the
 * page, make frames fail, report the user's scrolling or end the session. The session posts its
 * clicks to the same fake page, which records them and moves, so steps, recovery and final image
 * can be checked together. State that changes during a capture has to be read inside the callback,
 * since after run() the session has ended.
 */
#include "Tarnwick/Scrolling/ScrollingSession.h"

#include "FakePage.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "tests/support/ManualSleeper.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace std::chrono_literals;

namespace {

constexpr int pageWidth = 200;
constexpr int areaHeight = 300;

// Returns an empty string when the images match, so a failed comparison with "" prints the place
// of the first difference. Both are converted to one format first, which keeps a mere difference
// of format from counting, and the sizes are compared before the loops so that both pixel reads
// stay in range.
std::string firstDifference(const QImage& expected, const std::optional<QImage>& actual)
{
    if (!actual)
        return "no image";
    const QImage a = actual->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != e.size())
        return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " instead of "
            + std::to_string(e.width()) + "x" + std::to_string(e.height());
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// Gives the title of the toast now showing, or an empty string when there is no toast or no such
// label.
QString sessionToastTitle()
{
    const auto toast = kestrin::Toast::current();
    const auto* label = toast ? toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle")) : nullptr;
    return label ? label->text() : QString();
}

// A session over a fake page; every pause moves the clock on by its length, and every
// frame request by 50 ms (the stream's wait).
struct SessionRun {
    // The order of the members matters: the page has to be filled before the area is built from
    // it, and the session comes last, so that it is destroyed before the sleeper, clock and area
    // it uses.
    QImage page;
    FakePage area{page, areaHeight};
    ManualSleeper sleeper{ManualSleeper::Mode::immediate};
    SessionClock::TimePoint now{std::chrono::hours(5)};
    std::unique_ptr<ScrollingSession> session;

    explicit SessionRun(QImage shown = pageImage(pageWidth, 120))
        : page(std::move(shown))
    {
        // This callback and the clock hold the run's own address, so a SessionRun has to stay
        // where it was built.
        sleeper.onSleep = [this](std::chrono::milliseconds length) { now += length; };
        session = std::make_unique<ScrollingSession>(std::make_unique<AreaOf>(area), GlobalRect(10, 20, 100, 150),
                                                     area, SessionClock{sleeper, [this] { return now; }});
    }
    std::optional<QImage> run(std::function<void(int)> onFrame)
    {
        // Time moves on before the script runs, so what the script calls on the session sees the
        // new time. Past 1000 requests the session is cancelled, which turns an endless capture
        // into a failed test instead of a hanging one.
        area.onFrame = [this, onFrame](int request) {
            now += 50ms;
            if (request > 1000) {
                ADD_FAILURE() << "the capture never ends";
                session->cancel();
                return;
            }
            onFrame(request);
        };
        return awaitTask(session->run());
    }
    // Counts the pauses of exactly this length; pauses of other lengths are left out.
    int sleeps(std::chrono::milliseconds length) const
    {
        return int(std::count(sleeper.requested.begin(), sleeper.requested.end(), length));
    }
};

} // namespace

TEST(ScrollingSessionTest, AStepIsTheClicksThatMoveTwoThirdsOfTheFrame)
{
    struct Case {
        int rows;
        std::optional<double> pixelsPerClick;
        int clicks;
    };
    // Clicks are rows * 2 / 3 / pixels, rounded down and kept from 1 to 20. 880 rows at 120 pixels
    // give 586 / 120 = 4; 300 at 400 give 0, raised to 1; 2000 at 13 give 102, cut to 20. An
    // unknown distance and a distance of zero both give 1, so nothing is divided by zero.
    const Case cases[] = {
        {300, std::nullopt, 1}, {300, 50, 4},   {880, 120, 4}, {880, 50, 11}, {300, 140, 1},
        {300, 400, 1},          {2000, 13, 20}, {0, 50, 1},    {300, 0.0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollingSession::clicksFor(c.rows, c.pixelsPerClick), c.clicks)
            << c.rows << " rows, " << c.pixelsPerClick.value_or(-1) << " px a click";
}

TEST(ScrollingSessionTest, ThePageScrolledByTheUserIsStitchedRowForRow)
{
    SessionRun r;
    int started = 0;
    r.session->setOnStart([&] { ++started; });
    const auto image = r.run([&](int request) {
        // The integer division shows every offset for two requests in a row (2 and 3 both give
        // 90), so frames at rest are mixed with moved ones and must add no rows.
        r.area.offset = std::min(r.area.maxOffset(), (request / 2) * 90);
        if (request == 40)
            r.session->finish();
    });
    EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done);
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, r.area.offset + areaHeight), image), "");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(r.session->height(), image ? image->height() : -1);
    EXPECT_TRUE(r.area.scrolls.empty()) << "nothing scrolled by itself";
    EXPECT_GE(r.area.stops, 1) << "the stream is stopped when the loop ends";
}

TEST(ScrollingSessionTest, AutoScrollReadsThePageToItsEndAndFinishesByItself)
{
    // Applications move different distances a click: a browser 120 pixels, a terminal a line.
    for (const int pixelsPerClick : {50, 120, 13, 140}) {
        SCOPED_TRACE(std::to_string(pixelsPerClick) + " px a click");
        SessionRun r;
        r.area.pixelsPerClick = pixelsPerClick;
        int started = 0;
        r.session->setOnStart([&] { ++started; });
        r.session->toggleAutoScroll();
        EXPECT_EQ(started, 1) << "turning auto-scroll on starts the capture";
        EXPECT_TRUE(r.session->hasStarted());
        const auto image = r.run([](int) { });
        EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done);
        EXPECT_EQ(firstDifference(r.page, image), "") << "the whole page, each row once";
        // The checks below read front() and loop from the second step, so too short a list has to
        // end the test here.
        ASSERT_GE(r.area.scrolls.size(), 3u);
        EXPECT_EQ(r.area.scrolls.front(), 1) << "one click first, to measure it";
        EXPECT_EQ(r.session->pixelsPerClick(), std::optional<double>(pixelsPerClick));
        // The first click is left out because the distance is unknown until it has been measured.
        // From then on a step is 4 clicks at 50 pixels, 1 at 120, 15 at 13 and 1 at 140.
        const int step = ScrollingSession::clicksFor(areaHeight, pixelsPerClick);
        for (size_t i = 1; i < r.area.scrolls.size(); ++i)
            EXPECT_EQ(r.area.scrolls[i], step) << "then onward, two thirds of the frame's " << areaHeight << " rows";
        // The area is (10, 20, 100, 150), so its middle is (10 + 50, 20 + 75). Points are in the
        // screen's coordinates, not in the rows of the frame, which is 200 by 300 here.
        EXPECT_EQ(r.area.points.front(), (GlobalPoint{60, 95})) << "at the area's middle";
        EXPECT_EQ(r.sleeps(ScrollingSession::scrollPause), int(r.area.scrolls.size())) << "a pause after each scroll";
        EXPECT_EQ(r.area.offset, r.area.maxOffset());
    }
}

TEST(ScrollingSessionTest, AutoScrollOverAPageThatDoesNotMoveStopsSaysSoAndLeavesTheCaptureOpen)
{
    SessionRun r;
    r.area.pixelsPerClick = 0;  // the wheel reaches nothing that scrolls
    r.session->toggleAutoScroll();
    // Both are taken in the middle of the run: after finish() the phase would be done however
    // auto-scroll had behaved.
    std::optional<ScrollingSession::Phase> phaseLater;
    std::optional<bool> autoScrollingLater;
    const auto image = r.run([&](int request) {
        if (request == 30) {
            phaseLater = r.session->phase();
            autoScrollingLater = r.session->isAutoScrolling();
            // Scrolled by hand, as the toast asks.
            r.area.offset = 150;
        }
        if (request == 50)
            r.session->finish();
    });
    ASSERT_TRUE(phaseLater) << "the capture ended by itself";
    EXPECT_EQ(*phaseLater, ScrollingSession::Phase::running);
    EXPECT_FALSE(*autoScrollingLater);
    EXPECT_EQ(r.area.scrolls.size(), size_t(ScrollingSession::stillFramesForEnd - 1)) << "no step after it stopped";
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("The page did not move"));
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, 150 + areaHeight), image), "")
        << "what was scrolled by hand is stitched";
}

TEST(ScrollingSessionTest, AStepThatWentPastTheAreaIsTakenBackAndHalved)
{
    SessionRun r;
    bool sawLostTrack = false;
    QObject::connect(r.session.get(), &ScrollingSession::changed,
                     [&] { sawLostTrack = sawLostTrack || r.session->lostTrack(); });
    r.session->toggleAutoScroll();
    // The first click measures 50 pixels and the second step is 200 / 50 = 4 clicks. The change
    // comes after that step was posted, so the third one, still 4 clicks, moves 800 pixels and
    // shares no row with the frame before.
    const auto image = r.run([&](int) {
        // Measured at 50 pixels, then the application's clicks grow to 200.
        if (r.area.scrolls.size() == 2)
            r.area.pixelsPerClick = 200;
    });
    ASSERT_GE(r.area.scrolls.size(), 5u);
    EXPECT_EQ(r.area.scrolls[1], 4);
    EXPECT_EQ(r.area.scrolls[2], 4);
    EXPECT_EQ(r.area.scrolls[3], -4) << "800 pixels went past the 300-row frame: taken back";
    // Two clicks of 200 pixels still move 400, more than the 300 rows of a frame, so the whole
    // page can come out only if the step shrinks once more, to a single click.
    EXPECT_EQ(r.area.scrolls[4], 2) << "then steps of half as many clicks";
    EXPECT_FALSE(sawLostTrack) << "the user is not asked to scroll back";
    EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done);
    EXPECT_EQ(firstDifference(r.page, image), "") << "the whole page, each row once";
}

TEST(ScrollingSessionTest, APageThatChangesAfterAPlacedStepIsLostNotTakenBack)
{
    SessionRun r;
    r.session->toggleAutoScroll();
    std::optional<int> offsetWhenChanged;
    std::optional<bool> autoScrollingWhenScrolledBack;
    const auto image = r.run([&](int request) {
        // Noted at the first request after a backward scroll, the moment that tells the two cases
        // apart: taking a step back leaves auto-scroll on, while a search for a lost page has
        // turned it off.
        if (!autoScrollingWhenScrolledBack && !r.area.scrolls.empty() && r.area.scrolls.back() < 0)
            autoScrollingWhenScrolledBack = r.session->isAutoScrolling();
        // After the second step was placed, the page shows what was never seen (a video started).
        if (r.area.scrolls.size() == 2 && !offsetWhenChanged && r.session->height() > areaHeight + 150) {
            offsetWhenChanged = r.area.offset;
            r.area.elsewhere = true;
        }
        if (request == 60)
            r.session->finish();
    });
    ASSERT_TRUE(offsetWhenChanged);
    EXPECT_TRUE(r.session->lostTrack()) << "the bar says the page was lost";
    EXPECT_FALSE(r.session->isAutoScrolling());
    ASSERT_TRUE(autoScrollingWhenScrolledBack);
    EXPECT_FALSE(*autoScrollingWhenScrolledBack) << "scrolled back to find the page, not to take a step back";
}

TEST(ScrollingSessionTest, AClickThatMovesPastTheAreaStopsAutoScrollAndSaysSo)
{
    SessionRun r;
    // One click moves 320 pixels past a frame of 300 rows, and a step cannot be less than one
    // click. So nothing beyond the first frame can be stitched, and the expected image is that
    // frame alone.
    r.area.pixelsPerClick = 320;
    r.session->toggleAutoScroll();
    const auto image = r.run([&](int request) {
        if (request == 20)
            r.session->finish();
    });
    EXPECT_EQ(r.area.scrolls, (std::vector{1, -1})) << "the click is taken back";
    EXPECT_FALSE(r.session->isAutoScrolling());
    EXPECT_FALSE(r.session->lostTrack()) << "back on the stitched part";
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("Scroll this page by hand"));
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, areaHeight), image), "");
}

TEST(ScrollingSessionTest, FramesReadInTheMiddleOfARepaintAreSkipped)
{
    const QImage pages[] = {pageImage(pageWidth, 120), ScrollPage::page(pageWidth, 2880, 3)};
    for (const QImage& page : pages) {
        // From row 200 the overlap with the frame before is torn too; from 260 only new rows.
        for (int tornFrom : {200, 260}) {
            SessionRun r(page);
            // Any torn row that got into the image would differ from the page, so the comparison
            // below fails if a torn frame is stitched instead of skipped.
            r.area.tornFrom = tornFrom;
            r.session->toggleAutoScroll();
            const auto image = r.run([](int) { });
            EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done) << "torn from row " << tornFrom;
            EXPECT_EQ(firstDifference(r.page, image), "") << "torn from row " << tornFrom;
        }
    }
}

TEST(ScrollingSessionTest, AutoScrollFollowsAPageScrolledUpward)
{
    SessionRun r;
    r.area.offset = r.area.maxOffset();
    const auto image = r.run([&](int request) {
        // The upward move is shown to the session before auto-scroll is turned on, so the
        // direction is known from the user's own scrolling. Starting at the bottom, the run has to
        // go up to the first row to give the whole page.
        if (request == 2)
            r.area.offset -= 100;  // the user scrolls up once
        if (request == 4)
            r.session->toggleAutoScroll();
    });
    EXPECT_TRUE(r.session->scrollsUp());
    ASSERT_FALSE(r.area.scrolls.empty());
    for (int clicks : r.area.scrolls)
        EXPECT_LT(clicks, 0) << "towards the page's top";
    EXPECT_EQ(firstDifference(r.page, image), "") << "upside up, from the page's top to its end";
}

TEST(ScrollingSessionTest, AutoScrollHoldsBackWhileTheUserScrolls)
{
    SessionRun r;
    r.session->toggleAutoScroll();
    std::optional<size_t> scrollsWhenUserScrolled;
    const auto image = r.run([&](int request) {
        if (request == 3) {
            // The number of steps is kept here and compared three requests later; a step posted in
            // between would raise it.
            scrollsWhenUserScrolled = r.area.scrolls.size();
            r.session->userScrolled();
        }
        if (request == 6) {
            // Three frames of 50 ms, all showing a page at rest: none of them counted as its end.
            EXPECT_EQ(r.area.scrolls.size(), *scrollsWhenUserScrolled);
            EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::running);
        }
    });
    // The script never calls finish(), so a whole page also shows that auto-scroll took up again
    // by itself.
    EXPECT_EQ(firstDifference(r.page, image), "") << "then on to the end of the page";
}

TEST(ScrollingSessionTest, TwentyFailedFramesFinishWithWhatWasStitched)
{
    SessionRun r;
    const auto image = r.run([&](int request) {
        if (request <= 3)
            r.area.offset = (request - 1) * 100;
        if (request == 3)
            r.area.failures = 19;
        if (request == 24)
            r.area.failures = 20;  // a frame came between: the count started over
    });
    // The failures begin with the request that sets them: 3 to 21 are the first 19, then 22 and 23
    // succeed, and 24 to 43 are the next 20. That makes 43 requests and 19 + 20 = 39 pauses, one
    // after each failure, the last included.
    EXPECT_EQ(r.area.requests, 43);
    EXPECT_EQ(r.sleeps(ScrollingSession::missedFramePause), 39);
    EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done);
    // Offset 200 is set at request 3 but first seen at request 22, between the two runs of
    // failures, so the image reaches row 200 + 300.
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, 200 + areaHeight), image), "")
        << "the stitched part is delivered, not dropped";
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("The area cannot be captured anymore"));
}

TEST(ScrollingSessionTest, TwentyFailedFramesWithNothingStitchedEndWithNothing)
{
    SessionRun r;
    r.area.failures = 20;
    const auto image = r.run([](int) { });
    // With no row to deliver, the same number of failures counts as a cancel and not as done.
    EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::cancelled);
    EXPECT_FALSE(image);
    EXPECT_EQ(r.area.requests, 20);
}

TEST(ScrollingSessionTest, ALostPageIsFoundAgainByScrollingBack)
{
    SessionRun r;
    bool sawRecovering = false;
    bool sawLostTrack = false;
    QObject::connect(r.session.get(), &ScrollingSession::changed, [&] {
        sawRecovering = sawRecovering || r.session->isRecovering();
        sawLostTrack = sawLostTrack || r.session->lostTrack();
    });
    int foundAt = 0;
    const auto image = r.run([&](int request) {
        if (request <= 3)
            r.area.offset = (request - 1) * 100;
        if (request == 4)
            r.area.offset = 1500;  // a jump: nothing in common with what was stitched
        // lostTrack() is still false in the first requests after the jump, so the page counts as
        // found only once the loss has been seen. Two more requests then pass before the capture
        // is finished.
        if (request > 4 && !foundAt && !r.session->lostTrack() && sawLostTrack)
            foundAt = request;
        if (foundAt && request == foundAt + 2)
            r.session->finish();
    });
    EXPECT_TRUE(sawLostTrack);
    EXPECT_TRUE(sawRecovering);
    EXPECT_GT(foundAt, 0) << "found again";
    EXPECT_FALSE(r.session->isRecovering());
    // A step of 4 clicks at 50 pixels is 200 rows. From 1500 this leads down to 500, which only
    // touches the stitched rows 0 to 499, and then to 300, where 200 rows overlap and the page can
    // be placed again.
    ASSERT_FALSE(r.area.scrolls.empty());
    for (int clicks : r.area.scrolls)
        EXPECT_EQ(clicks, -4) << "back, against the direction of travel, two thirds of the frame a step at the assumed 50 px";
    EXPECT_FALSE(r.session->stoppedAtJump());
    EXPECT_GE(r.area.offset, 200) << "found again where it overlaps the stitched part";
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, r.area.offset + areaHeight), image), "")
        << "nothing of the far part glued on";
}

TEST(ScrollingSessionTest, TheUsersOwnScrollingHoldsTheRecoveryBack)
{
    SessionRun r;
    std::optional<size_t> scrollsWhenUserScrolled;
    const auto image = r.run([&](int request) {
        if (request <= 3)
            r.area.offset = (request - 1) * 100;
        if (request == 4)
            r.area.offset = 2000;
        if (request == 9) {
            scrollsWhenUserScrolled = r.area.scrolls.size();
            r.session->userScrolled();
            // The report takes effect at once, within the call and before another frame arrives.
            EXPECT_FALSE(r.session->isRecovering());
        }
        if (request == 12) {
            // Three frames of 50 ms each: within the quiet time nothing was posted.
            EXPECT_EQ(r.area.scrolls.size(), *scrollsWhenUserScrolled);
        }
        if (request == 30)
            r.session->finish();
    });
    EXPECT_GT(r.area.scrolls.size(), *scrollsWhenUserScrolled) << "after the quiet time it goes on";
}

TEST(ScrollingSessionTest, RecoveryGivesUpAfterFortyStepsAndTheImageEndsAtTheJump)
{
    SessionRun r;
    const auto image = r.run([&](int request) {
        if (request <= 3)
            r.area.offset = (request - 1) * 100;
        // Set again at each request, so the steps back cannot bring a known part of the page into
        // view.
        r.area.elsewhere = request >= 4;  // the page went somewhere never seen before
        if (request == 120)
            r.session->finish();
    });
    EXPECT_EQ(r.area.scrolls.size(), size_t(ScrollingSession::maxRecoverySteps));
    // Giving up leaves the capture open with the page still lost; it is the finish() at request
    // 120 that ends it and cuts the image at the jump.
    EXPECT_TRUE(r.session->lostTrack());
    EXPECT_FALSE(r.session->isRecovering());
    EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done);
    EXPECT_TRUE(r.session->stoppedAtJump());
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("The capture stopped at the jump"));
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, 200 + areaHeight), image), "")
        << "the image ends at the last stitched row";
}

TEST(ScrollingSessionTest, FinishingAfterAJumpWithoutSyntheticScrollingEndsAtTheJump)
{
    SessionRun r;
    r.area.allowed = false;
    const auto image = r.run([&](int request) {
        if (request <= 3)
            r.area.offset = (request - 1) * 100;
        if (request == 4)
            r.area.offset = 2000;
        if (request == 6)
            r.session->finish();  // two lost frames: not yet "lost track", but still not found
    });
    EXPECT_TRUE(r.area.scrolls.empty());
    // Being at a jump and having lost track are separate: two frames that could not be placed are
    // enough to end the image there, although the bar does not yet ask the user to scroll back.
    EXPECT_TRUE(r.session->stoppedAtJump());
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("The capture stopped at the jump"));
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, 200 + areaHeight), image), "");
}

// The bar asks the user to scroll back from the third frame that could not be placed since
// the last one that was: frames at rest between them change nothing.
TEST(ScrollingSessionTest, ThreeLostFramesSinceThePageWasLastPlacedLoseTrack)
{
    struct Case {
        // After a first frame and one 100 rows further down: L a page never seen, U the
        // page as the frame before showed it, R the first frame's rows again.
        std::string frames;
        QStringList outcomes;
        // Read when all the frames of the case have been handled, before finish().
        bool lostTrack;
        // Depends on the last frame: LLLU has lost track, yet it ends on a page the image already
        // holds, so it does not end at the jump.
        bool endsAtJump;
    };
    const QString lost = QStringLiteral("lost"), unchanged = QStringLiteral("unchanged"),
                  revisited = QStringLiteral("revisited");
    // R starts the count over and U does not. LLRLL has four lost frames but only two after R, so
    // track is kept; LLRLULUL has three after R, with U between them, and loses it.
    const Case cases[] = {
        {"LL", {lost, lost}, false, true},
        {"LLL", {lost, lost, lost}, true, true},
        {"LULUL", {lost, unchanged, lost, unchanged, lost}, true, true},
        {"LUUUUL", {lost, unchanged, unchanged, unchanged, unchanged, lost}, false, true},
        {"LLLU", {lost, lost, lost, unchanged}, true, false},
        {"LLRL", {lost, lost, revisited, lost}, false, true},
        {"LLRLL", {lost, lost, revisited, lost, lost}, false, true},
        {"LLRLULUL", {lost, lost, revisited, lost, unchanged, lost, unchanged, lost}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        SessionRun r;
        r.area.allowed = false;  // no scrolling back: the page stays where the test puts it
        const std::string frames = "FA" + c.frames;
        // A second stitcher is fed the same frames, to prove that the letters really produce the
        // outcomes the case names. Without it a wrong script could pass for the wrong reason.
        TwoWayStitcher stitcher(ScrollingSession::maxHeight);
        QStringList outcomes;
        std::optional<bool> lostTrack;
        r.run([&](int request) {
            // The frame handed out before this request, as the session's stitcher saw it.
            if (request > 1) {
                // Each request adds the frame of the one before. Request 2 adds F and request 3
                // adds A, so outcomes are kept from request 4 on, where the case's own letters
                // begin.
                const QString outcome = stitcher.add(r.area.lastShown).caseName();
                if (request > 3)
                    outcomes.append(outcome);
            }
            if (size_t(request) > frames.size()) {
                lostTrack = r.session->lostTrack();
                r.session->finish();
                return;
            }
            switch (frames[size_t(request) - 1]) {
            case 'F':
                r.area.offset = 0;
                break;
            case 'A':
                r.area.offset = 100;
                break;
            case 'L':
                r.area.elsewhere = true;
                break;
            case 'U':
                // The offset is left alone, so U shows the rows last set: 100 after A, but 0 after
                // R.
                r.area.elsewhere = false;
                break;
            case 'R':
                r.area.elsewhere = false;
                r.area.offset = 0;
                break;
            }
        });
        EXPECT_EQ(outcomes.join(u' ').toStdString(), c.outcomes.join(u' ').toStdString());
        ASSERT_TRUE(lostTrack);
        EXPECT_EQ(*lostTrack, c.lostTrack);
        EXPECT_EQ(r.session->stoppedAtJump(), c.endsAtJump) << "a page at rest again is back on the image";
    }
}

TEST(ScrollingSessionTest, AnImageAsLongAsItCanBeEndsTheCaptureWithWhatFits)
{
    SessionRun r;
    r.page = pageImage(pageWidth, 45000 / 24);
    FakePage tall(r.page, areaHeight);
    // A session of its own over the longer page; it borrows the run's sleeper and clock, while the
    // run's own session is not started.
    ScrollingSession session(std::make_unique<AreaOf>(tall), GlobalRect(0, 0, 100, 150), tall,
                             SessionClock{r.sleeper, [&r] { return r.now; }});
    tall.onFrame = [&](int request) {
        // Moves on by 150 rows a request, half a frame, so neighbouring frames overlap.
        tall.offset = std::min(tall.maxOffset(), (request - 1) * 150);
        if (request == 600) {
            ADD_FAILURE() << "never ends; stitched " << session.height();
            session.cancel();
        }
    };
    const auto image = awaitTask(session.run());
    EXPECT_EQ(session.phase(), ScrollingSession::Phase::done);
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("The image is as long as it can be"));
    ASSERT_TRUE(image);
    EXPECT_LE(image->height(), ScrollingSession::maxHeight);
    // Less than one frame's height may be left unused, so ending early with much less than the
    // limit fails as well.
    EXPECT_GT(image->height(), ScrollingSession::maxHeight - 300);
    EXPECT_EQ(firstDifference(r.page.copy(0, 0, pageWidth, image->height()), image), "");
}

TEST(ScrollingSessionTest, OnlyTheFirstEndingCounts)
{
    SessionRun r;
    r.session->copyAndFinish();
    r.session->cancel();
    r.session->finish();
    EXPECT_EQ(r.session->phase(), ScrollingSession::Phase::done);
    EXPECT_TRUE(r.session->copiesOnly());
    const auto image = r.run([](int) { });
    // The session ended before run() was called, so no frame may be requested at all; the phase is
    // done although there is no image.
    EXPECT_EQ(r.area.requests, 0);
    EXPECT_FALSE(image) << "nothing was stitched";

    SessionRun c;
    c.session->cancel();
    c.session->copyAndFinish();
    EXPECT_EQ(c.session->phase(), ScrollingSession::Phase::cancelled);
    // The late copyAndFinish() must leave no trace: a cancelled session that still said it copies
    // would report two endings.
    EXPECT_FALSE(c.session->copiesOnly());
}

TEST(ScrollingSessionTest, TheAreaChangesOnlyBeforeTheCaptureStarts)
{
    SessionRun r;
    FakePage bigger(r.page, 400);
    EXPECT_TRUE(r.session->resize(std::make_unique<AreaOf>(bigger), GlobalRect(0, 0, 100, 200)));
    EXPECT_EQ(r.area.stops, 1) << "the old stream is stopped";
    EXPECT_EQ(r.session->center(), (GlobalPoint{50, 100}));
    r.session->toggleAutoScroll();
    FakePage other(r.page, 100);
    // Turning auto-scroll on has started the capture, so the new area is refused and the middle
    // stays at (50, 100) instead of moving to (50, 30).
    EXPECT_FALSE(r.session->resize(std::make_unique<AreaOf>(other), GlobalRect(0, 0, 100, 60)));
    EXPECT_EQ(r.session->center(), (GlobalPoint{50, 100}));
}

TEST(ScrollingSessionTest, WithoutSyntheticInputAutoScrollStaysOffAndSaysWhy)
{
    SessionRun r;
    r.area.allowed = false;
    r.session->toggleAutoScroll();
    EXPECT_FALSE(r.session->isAutoScrolling());
    // The refusal comes before the start, so asking for the permission does not set off a capture.
    EXPECT_FALSE(r.session->hasStarted());
    EXPECT_EQ(r.area.permissionAsked, 1);
    EXPECT_EQ(sessionToastTitle(), QStringLiteral("Allow Accessibility to scroll automatically"));
}
