/*
 * Sends mouse, wheel, hover and accessibility events to a shown ThumbnailView and checks what
 * reaches its delegate. RecordingDelegate writes each report into one list in order, so a test
 * compares the whole list and also catches calls that should not have come. ViewTest shows the
 * view before each test and builds the wheel gestures from single events. Events go out
 * synchronously, so most checks follow directly; only swipes that end by a pause need a wait.
 */
#include "Tarnwick/QuickAccess/ThumbnailControls.h"
#include "Tarnwick/QuickAccess/ThumbnailView.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick::testing {
namespace {

// Writes down every event the view reports.
class RecordingDelegate final : public ThumbnailViewDelegate {
public:
    void copy(bool keepOpen) override { calls << (keepOpen ? "copy(keepOpen)" : "copy"); }
    void saveOrReveal() override { calls << "saveOrReveal"; }
    void close() override { calls << "close"; }
    void trash() override { calls << "trash"; }
    void edit() override { calls << "edit"; }
    // A question and not an event, so it leaves no entry in calls.
    bool canEdit() override { return editable; }
    void pin() override { calls << "pin"; }
    // Apart: the real pointer may cross the window too.
    void hoverChanged(bool isHovered) override { hovers << isHovered; }
    std::optional<QUrl> dragFile() override
    {
        calls << "dragFile";
        // Without a file no drag can start, which lets a test see the view ask a second time.
        return std::nullopt;
    }
    void fileDropped() override { calls << "fileDropped"; }
    void swipedAway(bool left) override { calls << (left ? "swipedAway(left)" : "swipedAway(right)"); }
    void swipedDown() override { calls << "swipedDown"; }
    std::unique_ptr<QMenu> menu() override { return std::make_unique<QMenu>(); }

    QStringList calls;
    QList<bool> hovers;
    bool editable = true;
};

class ViewTest : public ::testing::Test {
protected:
    // The delegate is set before the view is shown, so no early hover is missed. EXPECT is used
    // because googletest's ASSERT macros return, which a constructor does not allow.
    ViewTest()
    {
        QImage picture(400, 200, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        view = std::make_unique<ThumbnailView>(picture, QSize(220, 146));
        view->setDelegate(delegate);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void wheel(QPoint pixels, Qt::ScrollPhase phase, bool inverted = false)
    {
        // The pixel delta carries the distance; the angle delta is simply twice that.
        QWheelEvent event(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), pixels, pixels * 2, Qt::NoButton,
                          Qt::NoModifier, phase, inverted);
        // sendEvent returns after the view has handled the event, so the delegate's list is up to
        // date here.
        QCoreApplication::sendEvent(view.get(), &event);
    }
    // A whole gesture in one update. Deltas are cut to whole pixels, and down is negated to match
    // the unflipped sign.
    void gesture(double sideways, double down)
    {
        wheel({}, Qt::ScrollBegin);
        // Fingers moving down give negative y without natural scrolling.
        wheel(QPoint(int(sideways), int(-down)), Qt::ScrollUpdate);
        wheel({}, Qt::ScrollEnd);
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<ThumbnailView> view;
};

TEST(ThumbnailBadge, MinutesAndSecondsWithoutHours)
{
    struct Case {
        double seconds;
        std::optional<QString> text;
    };
    // Seconds are rounded before they are split: 59.5 becomes 60 and carries over to 1:00. Minutes
    // run on past an hour, 4503 = 75 * 60 + 3. Values that are not finite have no text at all.
    for (const Case& c : {Case{12.4, QStringLiteral("▶ 0:12")}, Case{59.5, QStringLiteral("▶ 1:00")},
                          Case{4503, QStringLiteral("▶ 75:03")}, Case{0, QStringLiteral("▶ 0:00")},
                          Case{std::nan(""), std::nullopt}, Case{INFINITY, std::nullopt}})
        EXPECT_EQ(ThumbnailView::badgeText(c.seconds), c.text) << c.seconds;
}

TEST_F(ViewTest, ARecordingShowsItsBadgeScissorsAndNoPin)
{
    view->configure(true, 12.4);
    // isVisibleTo() asks about the badge relative to the view, whatever the state of the window.
    EXPECT_TRUE(view->badge()->isVisibleTo(view.get()));
    EXPECT_EQ(view->badge()->text(), QStringLiteral("▶ 0:12"));
    // isHidden() looks at the button's own flag; isVisible() would also be false just because the
    // controls are not shown without a hover.
    EXPECT_TRUE(view->controls()->pinButton()->isHidden());
    EXPECT_EQ(view->controls()->editSymbol(), QStringLiteral("scissors"));
    EXPECT_EQ(view->controls()->editButton()->toolTip(), QStringLiteral("Edit Video"));
    EXPECT_EQ(view->controls()->saveButton()->text(), QStringLiteral("Show in Folder"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Recording"));

    // The view goes back to a picture, and the accessible interface fetched above must follow: its
    // name is read again without asking for a new one.
    view->configure(false, std::nullopt);
    EXPECT_FALSE(view->badge()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->controls()->pinButton()->isHidden());
    EXPECT_EQ(view->controls()->editButton()->toolTip(), QStringLiteral("Annotate"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Screenshot"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_EQ(accessible->actionInterface()->actionNames(),
              QStringList({"Copy", "Save", "Annotate", "Close"}));
}

TEST_F(ViewTest, EachButtonAndAccessibleActionReachesTheDelegate)
{
    // Showing the window under the real pointer may already have reported a hover.
    delegate->hovers.clear();
    // The controls appear on hover, so the enter event has to come before the clicks.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(view->controls()->isVisible());
    ThumbnailControls* c = view->controls();
    QTest::mouseClick(c->copyButton(), Qt::LeftButton);
    // Alt turns the same button into a copy that keeps the card open.
    QTest::mouseClick(c->copyButton(), Qt::LeftButton, Qt::AltModifier);
    QTest::mouseClick(c->saveButton(), Qt::LeftButton);
    QTest::mouseClick(c->closeButton(), Qt::LeftButton);
    QTest::mouseClick(c->trashButton(), Qt::LeftButton);
    QTest::mouseClick(c->editButton(), Qt::LeftButton);
    QTest::mouseClick(c->pinButton(), Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->controls()->isVisible());
    EXPECT_EQ(delegate->calls,
              QStringList({"copy", "copy(keepOpen)", "saveOrReveal", "close", "trash", "edit", "pin"}));
    // The real pointer may add hovers of its own, so only the first and the last are certain.
    ASSERT_GE(delegate->hovers.size(), 2);
    EXPECT_EQ(delegate->hovers.first(), true);
    EXPECT_EQ(delegate->hovers.last(), false);

    delegate->calls.clear();
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(view.get())->actionInterface();
    // Actions run in the order they are listed, which gives the order of the calls below; Save
    // arrives as saveOrReveal.
    for (const QString& name : actions->actionNames())
        actions->doAction(name);
    EXPECT_EQ(delegate->calls, QStringList({"copy", "saveOrReveal", "edit", "close"}));

    // Gives up the fixture's own reference, so that the click below finds the view without its
    // delegate.
    delegate.reset();
    QTest::mouseClick(c->copyButton(), Qt::LeftButton);  // no delegate: dropped, no crash
}

TEST_F(ViewTest, TheEditButtonIsOffWhileThereIsNoEditor)
{
    // The view asks canEdit() when the pointer enters, so the flag is set first. Off comes before
    // on to show that the button is also enabled again.
    for (const bool editable : {false, true}) {
        delegate->editable = editable;
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(view.get(), &enter);
        EXPECT_EQ(view->controls()->editButton()->isEnabled(), editable);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view.get(), &leave);
    }
}

TEST_F(ViewTest, ADragStartsPastFourPointsAndAsksAgainWhenThereIsNoFile)
{
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(view.get(), QPoint(54, 50));
    EXPECT_TRUE(delegate->calls.isEmpty()) << "exactly 4 points is no drag";
    // 3 across and 3 down is about 4.24 from the press, past 4 although neither direction alone
    // is.
    QTest::mouseMove(view.get(), QPoint(53, 53));
    QTest::mouseMove(view.get(), QPoint(60, 60));
    EXPECT_EQ(delegate->calls, QStringList({"dragFile", "dragFile"}));
    // A failed drag keeps the press point, which is why the second move could ask again; only the
    // release clears it.
    EXPECT_TRUE(view->hasPressPoint());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_FALSE(view->hasPressPoint());

    delegate->calls.clear();
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
    // The presses and releases within a double click must add no call of their own.
    EXPECT_EQ(delegate->calls, QStringList({"edit"}));
    EXPECT_FALSE(view->hasPressPoint());
}

TEST_F(ViewTest, SwipesAreJudgedAtTheGesturesEnd)
{
    struct Case {
        double sideways;
        double down;
        QStringList calls;
    };
    // A swipe needs more than 60: 61 counts, 60 both ways does not. When both directions pass, the
    // larger wins, so 80 across and 70 down goes right.
    for (const Case& c : {Case{-61, 10, {"swipedAway(left)"}}, Case{30, 61, {"swipedDown"}},
                          Case{80, 70, {"swipedAway(right)"}}, Case{60, 60, {}}}) {
        delegate->calls.clear();
        gesture(c.sideways, c.down);
        EXPECT_EQ(delegate->calls, c.calls) << c.sideways << " " << c.down;
    }

    delegate->calls.clear();
    wheel({}, Qt::ScrollBegin);
    wheel(QPoint(-100, 0), Qt::ScrollUpdate);  // never ends
    // If the abandoned -100 were still counted, the sum of -130 would be a swipe; -30 alone is
    // not.
    gesture(-30, 0);
    EXPECT_TRUE(delegate->calls.isEmpty()) << "a new gesture starts from 0";

    // Natural scrolling: positive y is fingers moving down.
    wheel({}, Qt::ScrollBegin, true);
    wheel(QPoint(0, 70), Qt::ScrollUpdate, true);
    wheel({}, Qt::ScrollEnd, true);
    EXPECT_EQ(delegate->calls, QStringList({"swipedDown"}));

    delegate->calls.clear();
    // The event has an angle but no pixels, as from a notched wheel. The wait after it leaves time
    // for a swipe that would be judged by a pause.
    QWheelEvent plain(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(-960, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &plain);
    QTest::qWait(300);
    EXPECT_TRUE(delegate->calls.isEmpty()) << "a plain wheel has no swipes";
}

TEST_F(ViewTest, WithoutPhasesAPauseEndsTheSwipe)
{
    // Each step of -40 is too short alone; together they make -80. Without an end event nothing
    // may be reported until the scrolling pauses.
    wheel(QPoint(-40, 0), Qt::NoScrollPhase);
    wheel(QPoint(-40, 0), Qt::NoScrollPhase);
    EXPECT_TRUE(delegate->calls.isEmpty());
    QTest::qWait(ThumbnailView::swipeThreshold * 5);
    EXPECT_EQ(delegate->calls, QStringList({"swipedAway(left)"}));
}

} // namespace
} // namespace tarnwick::testing
