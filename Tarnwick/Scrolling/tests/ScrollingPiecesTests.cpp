/*
 * Checks the small parts around a scrolling capture one at a time: which keys end it, which wheel
 * events it posted itself, and where its handles, bar, notice and preview go. The geometry tests
 * call static functions with fixed rectangles and compare whole results, so a changed gap or size
 * shows up as a different number. The tests of keys and own scrolls keep one object through a
 * sequence of calls, because a held modifier or an unclaimed click changes what the next call
 * returns. The bar test joins real widgets to a session over a fake page and reads the effect of a
 * click from both.
 */
#include "Tarnwick/Scrolling/AreaHandles.h"
#include "Tarnwick/Scrolling/OwnScrolls.h"
#include "Tarnwick/Scrolling/ScrollingKeys.h"
#include "Tarnwick/Scrolling/ScrollingViews.h"
#include "Tarnwick/Scrolling/ScrollingWindows.h"

#include "FakePage.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Keysyms = std::vector<std::uint32_t>;
const Keysyms controlL{0xffe3};
const Keysyms shiftL{0xffe1, 0xffe1};
const Keysyms altL{0xffe9, 0xffe7};
const Keysyms letterC{'c', 'C'};
const Keysyms cyrillicEsC{0x6d3, 0x6f3, 'c', 'C'};  // the key with Latin c in a second group
const Keysyms returnKey{0xff0d};
const Keysyms enter{0xff8d};
const Keysyms escape{0xff1b};

} // namespace

TEST(ScrollingKeysTest, ReturnAndEnterFinishEscapeCancelsCtrlCAloneCopies)
{
    // One object takes the whole sequence, so the order of the lines matters: key 37 (Ctrl) counts
    // as held from its press until release(37), and the c presses between are judged with it.
    ScrollingKeys keys;
    const std::function<bool()> ours = [] { return true; };
    EXPECT_EQ(keys.press(36, returnKey, ours), ScrollingKeys::Action::finish);
    EXPECT_EQ(keys.press(104, enter, ours), ScrollingKeys::Action::finish);
    EXPECT_EQ(keys.press(9, escape, ours), ScrollingKeys::Action::cancel);
    EXPECT_EQ(keys.press(54, letterC, ours), std::nullopt) << "c alone types a c into the page";

    EXPECT_EQ(keys.press(37, controlL, ours), std::nullopt);
    EXPECT_EQ(keys.press(54, letterC, ours), ScrollingKeys::Action::copyAndFinish);
    EXPECT_EQ(keys.press(54, cyrillicEsC, ours), ScrollingKeys::Action::copyAndFinish) << "under another layout too";
    EXPECT_EQ(keys.press(50, shiftL, ours), std::nullopt);
    EXPECT_EQ(keys.press(54, letterC, ours), std::nullopt) << "Ctrl+Shift+C is something else";
    // release() gets a key code and no keysyms, so what the key meant has to be remembered from
    // its press. The copyAndFinish after release(64) shows that Shift and Alt were both forgotten:
    // either one still held would give nullopt.
    keys.release(50);
    EXPECT_EQ(keys.press(64, altL, ours), std::nullopt);
    EXPECT_EQ(keys.press(54, letterC, ours), std::nullopt) << "Ctrl+Alt+C is something else";
    keys.release(64);
    EXPECT_EQ(keys.press(54, letterC, ours), ScrollingKeys::Action::copyAndFinish);
    keys.release(37);
    EXPECT_EQ(keys.press(54, letterC, ours), std::nullopt) << "Ctrl let go";
    EXPECT_EQ(keys.press(999, {}, ours), std::nullopt) << "a key without keysyms";
}

TEST(ScrollingKeysTest, ReturnAndEnterFinishOnlyWhileOurWindowHasTheKeyboard)
{
    struct Case {
        const char* name;
        Keysyms keysyms;
        bool ours;
        std::optional<ScrollingKeys::Action> action;
    };
    const Case cases[] = {
        {"Return in the page's search field", returnKey, false, std::nullopt},
        {"Enter in the page", enter, false, std::nullopt},
        {"Return on our bar", returnKey, true, ScrollingKeys::Action::finish},
        {"Enter on our bar", enter, true, ScrollingKeys::Action::finish},
        {"Escape in the page", escape, false, ScrollingKeys::Action::cancel},
        {"Escape on our bar", escape, true, ScrollingKeys::Action::cancel},
    };
    for (const Case& c : cases) {
        ScrollingKeys keys;
        // Counts how often one press asks who has the keyboard. The check is an upper bound, since
        // Escape cancels whatever the answer is and need not ask.
        int asked = 0;
        // All cases send key code 36, Escape included, so the action has to come from the keysyms
        // and not from the code.
        const auto action = keys.press(36, c.keysyms, [&] {
            ++asked;
            return c.ours;
        });
        EXPECT_EQ(action, c.action) << c.name;
        EXPECT_LE(asked, 1) << c.name;
    }
    ScrollingKeys keys;
    // Ctrl is tracked and Ctrl+C acts although the keyboard is elsewhere, unlike Return, which
    // then belongs to the page.
    const std::function<bool()> elsewhere = [] { return false; };
    EXPECT_EQ(keys.press(37, controlL, elsewhere), std::nullopt);
    EXPECT_EQ(keys.press(54, letterC, elsewhere), ScrollingKeys::Action::copyAndFinish) << "Ctrl+C in the page";
}

namespace {

// Records clicks instead of sending them; a test can clear allowed halfway through to take the
// permission away.
class CountingPoster final : public ScrollPosting {
public:
    bool isAllowed() const override { return allowed; }
    void askForPermission() override { }
    void scroll(int clicks, GlobalPoint) override { posted.push_back(clicks); }
    bool allowed = true;
    std::vector<int> posted;
};

} // namespace

TEST(OwnScrollsTest, OnlyAsManyXTestClicksAsWePostedAreOurs)
{
    CountingPoster poster;
    OwnScrolls own(poster, {6, 11});
    // Two posted clicks allow two claims. The event with device 2 is refused without using one up,
    // 6 and 11 then take one each from the same count, and the next 6 finds none left. isOurs()
    // therefore changes state: asking twice about one event would use up two claims.
    own.scroll(2, {});
    EXPECT_EQ(poster.posted, std::vector{2});
    EXPECT_FALSE(own.isOurs(WheelEvent{5, 2})) << "a real wheel is the user's";
    EXPECT_TRUE(own.isOurs(WheelEvent{5, 6}));
    EXPECT_TRUE(own.isOurs(WheelEvent{5, 11}));
    EXPECT_FALSE(own.isOurs(WheelEvent{5, 6})) << "a third XTest click came from another program (xdotool)";
    // A refused scroll must add no claim, or the next foreign XTest click would be taken for ours.
    poster.allowed = false;
    own.scroll(1, {});
    EXPECT_FALSE(own.isOurs(WheelEvent{5, 6})) << "nothing is posted without XTest";
}

TEST(AreaHandlesTest, HandlesSitJustOutsideTheCorners)
{
    const GlobalRect area(100, 200, 300, 150);
    // A handle is 22 by 22 and touches the area at its corner. For the left ones x is 100 - 22 =
    // 78, for the right ones 100 + 300 = 400; y is 200 - 22 = 178 above and 200 + 150 = 350 below.
    const std::pair<AreaHandles::Corner, GlobalRect> cases[] = {
        {AreaHandles::Corner::topLeft, GlobalRect(78, 178, 22, 22)},
        {AreaHandles::Corner::topRight, GlobalRect(400, 178, 22, 22)},
        {AreaHandles::Corner::bottomLeft, GlobalRect(78, 350, 22, 22)},
        {AreaHandles::Corner::bottomRight, GlobalRect(400, 350, 22, 22)},
    };
    for (const auto& [corner, expected] : cases) {
        const GlobalRect handle = AreaHandles::handleRect(area, corner);
        EXPECT_EQ(handle, expected) << int(corner);
        EXPECT_FALSE(handle.intersection(area)) << int(corner);
    }
}

TEST(AreaHandlesTest, DraggingKeepsTheOppositeCornerFortyPointsAndTheScreen)
{
    const GlobalRect bounds(0, 0, 1000, 800);
    const GlobalRect area(100, 200, 300, 150);
    struct Case {
        AreaHandles::Corner corner;
        GlobalPoint to;
        GlobalRect expected;
    };
    // The opposite corner stays put and the dragged one is clamped. Top left has (400, 350) as its
    // fixed corner, so a pull to (900, 700) stops 40 short of it, at (360, 310). Bottom right
    // pulled to (2000, 2000) stops at the screen's (1000, 800), which leaves 900 by 600. Top right
    // pulled to (-50, -50) meets both limits: the least width in x, the screen's edge in y.
    const Case cases[] = {
        {AreaHandles::Corner::topLeft, {50, 100}, GlobalRect(50, 100, 350, 250)},
        {AreaHandles::Corner::topLeft, {900, 700}, GlobalRect(360, 310, 40, 40)},
        {AreaHandles::Corner::bottomRight, {2000, 2000}, GlobalRect(100, 200, 900, 600)},
        {AreaHandles::Corner::topRight, {-50, -50}, GlobalRect(100, 0, 40, 350)},
        {AreaHandles::Corner::bottomLeft, {-20, 500}, GlobalRect(0, 200, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AreaHandles::dragged(area, c.corner, c.to, bounds), c.expected) << int(c.corner);
}

TEST(ScrollingWindowsTest, TheBarGoesBelowElseAboveAndNeverIntoTheAreaWhileTheScreenHasRoom)
{
    const GlobalRect screen(0, 0, 1280, 800);
    const Size bar{380, 40};
    struct Case {
        const char* name;
        GlobalRect area;
        GlobalPoint expected;
    };
    // The bar is centred on the area, 6 away from it: x is 300 - 190 = 110 and y is 400 + 6 = 406.
    // In the second case it would end at 786 + 40 = 826, below the screen, so it goes to 400 - 6 -
    // 40 = 354. In the third, centring gives 945 and a right edge of 1325, so x is pulled back to
    // 1280 - 380 - 8 = 892.
    const Case cases[] = {
        {"below", GlobalRect(100, 100, 400, 300), {110, 406}},
        {"above when the bottom has no room", GlobalRect(100, 400, 400, 380), {110, 354}},
        {"kept inside the screen", GlobalRect(1000, 100, 270, 300), {892, 406}},
        {"inside only for an area as tall as the screen", GlobalRect(0, 0, 1280, 800), {450, 744}},
    };
    for (const Case& c : cases) {
        const GlobalPoint origin = ScrollingWindows::barOrigin(c.area, bar, screen);
        EXPECT_EQ(origin, c.expected) << c.name;
    }
}

TEST(ScrollingWindowsTest, ANoticeGoesWhereTheUserLooksButNeverOverTheAreaOrTheBar)
{
    const GlobalRect screen(0, 0, 1280, 800);
    const Size notice{300, 60};
    struct Case {
        const char* name;
        GlobalRect area;
        GlobalRect bar;
        std::optional<GlobalPoint> expected;
    };
    // The gap is 6 again. Below the bar y is 406 + 40 + 6 = 452; above the area it is 300 - 6 - 60
    // = 234. When neither fits, the notice takes the bar's y and goes to its left, 360 - 6 - 300 =
    // 54, or to its right, 440 + 6 = 446. In the last case the margins beside the area are 200 and
    // 180 wide, too narrow for a notice of 300.
    const Case cases[] = {
        {"below the bar", GlobalRect(100, 100, 400, 300), GlobalRect(110, 406, 380, 40), GlobalPoint{150, 452}},
        {"above the area when the bar is below it at the bottom", GlobalRect(100, 300, 400, 440),
         GlobalRect(110, 746, 380, 40), GlobalPoint{150, 234}},
        {"above the bar above the area", GlobalRect(100, 400, 400, 380), GlobalRect(110, 354, 380, 40),
         GlobalPoint{150, 288}},
        {"beside the area when neither has room", GlobalRect(400, 20, 300, 680), GlobalRect(360, 706, 380, 40),
         GlobalPoint{54, 706}},
        {"on the right when the left has no room", GlobalRect(100, 20, 300, 680), GlobalRect(60, 706, 380, 40),
         GlobalPoint{446, 706}},
        // The bar inside an area as large as the screen: no place is out of both.
        {"nowhere when the area is the screen", screen, GlobalRect(450, 744, 380, 40), std::nullopt},
        {"nowhere when the area leaves too narrow a margin", GlobalRect(200, 20, 900, 770),
         GlobalRect(460, 734, 380, 40), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<GlobalPoint> origin = ScrollingWindows::noticeOrigin(c.area, c.bar, notice, screen);
        EXPECT_EQ(origin, c.expected) << c.name;
        if (!origin)
            continue;
        const GlobalRect placed(origin->x, origin->y, notice.width, notice.height);
        EXPECT_FALSE(placed.intersection(c.area)) << c.name;
        EXPECT_FALSE(placed.intersection(c.bar)) << c.name;
    }
}

TEST(ScrollingWindowsTest, ThePreviewGoesBesideTheAreaOrNowhere)
{
    const GlobalRect screen(0, 0, 1280, 800);
    // The gap is 14 and the width 196, so x is 500 + 14 = 514. In the next case the right side
    // would need 1200 + 14 + 196 = 1410 of 1280, so x is 900 - 14 - 196 = 690; the height is cut
    // to 784, and y moves up from 100 to 16 to keep the bottom at 800.
    EXPECT_EQ(ScrollingWindows::previewFrame(GlobalRect(100, 100, 400, 300), screen),
              GlobalRect(514, 100, 196, 300));
    EXPECT_EQ(ScrollingWindows::previewFrame(GlobalRect(900, 100, 300, 900), screen),
              GlobalRect(690, 16, 196, 784))
        << "left when the right lacks room; no taller than the screen less 16, and on it";
    EXPECT_EQ(ScrollingWindows::previewFrame(GlobalRect(100, 0, 1080, 800), screen), std::nullopt)
        << "no room on either side: no preview rather than one over the area";
}

TEST(AreaDimmingTest, TheShownPartNeverIncludesTheHole)
{
    for (bool translucent : {true, false}) {
        AreaDimming dimming(translucent);
        dimming.resize(800, 600);
        dimming.setHole(QRect(100, 120, 300, 200));
        const QRegion shown = dimming.shown();
        EXPECT_FALSE(shown.intersects(QRect(100, 120, 300, 200))) << translucent;
        // x 99 is the last column left of the hole, so this fails if a gap opens between the hole
        // and its frame.
        EXPECT_TRUE(shown.contains(QPoint(99, 120))) << "the frame or the dimming right next to it";
        EXPECT_EQ(shown.contains(QPoint(10, 10)), translucent) << "the rest dims only where it can be translucent";
    }
}

TEST(ScrollingBarTest, TheBarShowsHeightStatusAndTheSwitch)
{
    QImage page = pageImage(200, 40);
    FakePage area(page, 300);
    ScrollingSession session(std::make_unique<AreaOf>(area), GlobalRect(0, 0, 200, 300), area);
    ScrollingBar bar(session, 0);
    EXPECT_EQ(bar.heightLabel()->text(), QStringLiteral("0 px"));
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("Scroll the page"));
    EXPECT_EQ(bar.autoScrollButton()->accessibleDescription(), QStringLiteral("Off"));
    // No event loop runs between the click and the checks, so the session and the labels have to
    // change within the click itself.
    bar.autoScrollButton()->click();
    EXPECT_TRUE(session.isAutoScrolling());
    EXPECT_EQ(bar.statusLabel()->text(), QStringLiteral("Scrolling\u2026"));
    EXPECT_EQ(bar.autoScrollButton()->accessibleDescription(), QStringLiteral("On"));
    bar.doneButton()->click();
    EXPECT_EQ(session.phase(), ScrollingSession::Phase::done);

    // A second session is needed because the first has already ended, and a later cancel would not
    // change its phase.
    ScrollingSession other(std::make_unique<AreaOf>(area), GlobalRect(0, 0, 200, 300), area);
    ScrollingBar otherBar(other, 0);
    otherBar.cancelButton()->click();
    EXPECT_EQ(other.phase(), ScrollingSession::Phase::cancelled);
    EXPECT_EQ(ScrollingBar::heightText(20001), QStringLiteral("20001 px"));
}

TEST(ScrollingPreviewTest, ThePreviewHangsFromTheTopOrStandsOnTheBottom)
{
    // The margin is 8. Standing on the bottom, y is 400 - 8 - 90 = 302. An image 900 high has to
    // fit into 400 - 16 = 384, which scales its width to 180 * 384 / 900 = 76.8, cut to 76, and
    // centres it at (196 - 76) / 2 = 60.
    EXPECT_EQ(ScrollingPreview::imageRect(QSize(180, 90), QSize(196, 400), false), QRect(8, 8, 180, 90));
    EXPECT_EQ(ScrollingPreview::imageRect(QSize(180, 90), QSize(196, 400), true), QRect(8, 302, 180, 90));
    EXPECT_EQ(ScrollingPreview::imageRect(QSize(180, 900), QSize(196, 400), false), QRect(60, 8, 76, 384));
}
