/*
 * Drives the onboarding window and the permission row through clicks, the Return key and
 * accessibility actions, then reads back what they show. The flow holds the state: a click on a
 * footer button or sidebar row moves it, and the shell answers with new row looks, counter, footer
 * buttons and page. Because buttons and pages are replaced on a move, the tests fetch them again
 * after one. The permission cases run a row over a monitor whose status and request functions are
 * local lambdas.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingNextButton.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingShell.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingStepRow.h"
#include "KestrinKit/KestrinSettingsUI/PermissionRow.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The string repeats the suite and name of a test below that activates its window and sends it
// keys, so renaming the test means changing it here too.
BRACKWEN_TAKES_THE_FOCUS("OnboardingShell.DoneOnTheLastStepClearsTheStoredStepAndFinishesOnReturn");
BRACKWEN_TAKES_THE_FOCUS("OnboardingShell.ReturnMovesOnAndTheOldButtonsGoLater");

using namespace kestrin;
using brackwen::testing::runUntil;

namespace {

QList<OnboardingStep> sixSteps()
{
    QList<OnboardingStep> made;
    for (int i = 0; i < 6; ++i)
        made.append({QStringLiteral("Step %1").arg(i), QIcon(), QColor(Qt::red)});
    return made;
}

// What the sidebar shows of each row: reached, enabled, checkmark, current.
struct RowLook {
    bool reached;
    bool enabled;
    bool check;
    bool current;
    // Compares all four flags, which lets whole sidebars be checked as vectors in one expectation.
    friend bool operator==(const RowLook&, const RowLook&) = default;
};

std::vector<RowLook> looks(const OnboardingShell& shell)
{
    std::vector<RowLook> seen;
    for (const OnboardingStepRow* row : shell.stepRows())
        seen.push_back({row->isReached(), row->isEnabled(), row->showsCheckmark(), row->isCurrent()});
    return seen;
}

// The flow and the counters stand before the shell because its constructor receives a pointer to
// the flow and callbacks that use them. Members are destroyed in reverse, so the shell goes while
// the flow still exists.
struct ShellFixture {
    OnboardingFlow flow{sixSteps()};
    int finishes = 0;
    int pagesMade = 0;
    OnboardingShell shell{&flow, [this] { ++finishes; }, [this] {
                              ++pagesMade;
                              return new QLabel(QStringLiteral("page %1").arg(flow.index()));
                          }};

    // Looks the button up on each call, since a move replaces the footer's buttons. An empty
    // footer gives null.
    PillButton* next() { return qobject_cast<PillButton*>(shell.buttons().value(0)); }
};

} // namespace

TEST(OnboardingShell, FirstStepShowsCounterNoBackAndOnlyItsRow)
{
    ShellFixture f;
    EXPECT_EQ(f.shell.size(), QSize(780, 560));
    EXPECT_EQ(f.shell.counter()->text(), QStringLiteral("Step 1 of 6"));
    // The shell is never shown here, so isVisible would be false for everything; isHidden tells
    // what was hidden on purpose.
    EXPECT_TRUE(f.shell.backButton()->isHidden());
    const RowLook off{false, false, false, false};
    EXPECT_EQ(looks(f.shell), (std::vector<RowLook>{{true, true, false, true}, off, off, off, off, off}));
    ASSERT_EQ(f.shell.buttons().size(), 1);
    EXPECT_EQ(f.next()->text(), QStringLiteral("Next"));
    EXPECT_TRUE(f.next()->prominent());
    EXPECT_EQ(f.shell.returnButton(), f.next());
}

TEST(OnboardingShell, SidebarMarksStepsBehindReachedAndAhead)
{
    ShellFixture f;
    // Four clicks take the flow to step 4, and the click on Back to step 3, while 4 stays the
    // furthest step.
    for (int i = 0; i < 4; ++i)
        f.next()->click();
    f.shell.backButton()->click();
    EXPECT_EQ(f.flow.index(), 3);
    EXPECT_EQ(f.shell.counter()->text(), QStringLiteral("Step 4 of 6"));
    EXPECT_FALSE(f.shell.backButton()->isHidden());
    const RowLook behind{true, true, true, false};
    // Steps 0 to 2 lie behind and carry the checkmark. Step 3 is current, step 4 is reached and
    // can be opened but has no checkmark, and step 5 is not reached.
    EXPECT_EQ(looks(f.shell), (std::vector<RowLook>{behind, behind, behind, {true, true, false, true},
                                                    {true, true, false, false}, {false, false, false, false}}));
    // A reached row opens its step; the page is made anew for it.
    const int pages = f.pagesMade;
    f.shell.stepRows()[1]->click();
    EXPECT_EQ(f.flow.index(), 1);
    EXPECT_EQ(f.pagesMade, pages + 1);
    EXPECT_EQ(qobject_cast<QLabel*>(f.shell.content())->text(), QStringLiteral("page 1"));
}

TEST(OnboardingShell, HooksDisableRowsNextAndBack)
{
    // Starting at 3 makes steps 0 to 3 reached, so row 2 can be disabled only by canOpen.
    OnboardingFlow flow{sixSteps(), std::nullopt, 3};
    flow.canOpen = [](int i) { return i != 2; };
    flow.canGoBack = [](int i) { return i != 3; };
    OnboardingShell shell(&flow, [] { }, [] { return new QWidget; });
    EXPECT_FALSE(shell.stepRows()[2]->isEnabled());
    EXPECT_TRUE(shell.stepRows()[1]->isEnabled());
    // Back is hidden here because canGoBack refuses step 3, not because the flow is on its first
    // step.
    EXPECT_TRUE(shell.backButton()->isHidden());
    flow.go(1);
    EXPECT_FALSE(shell.backButton()->isHidden());
    // From step 1 the next step is 2, which canOpen closes, so the footer button is disabled and a
    // click on it moves nothing.
    EXPECT_FALSE(shell.buttons().value(0)->isEnabled());
    shell.buttons().value(0)->click();
    EXPECT_EQ(flow.index(), 1);
}

TEST(OnboardingShell, DoneOnTheLastStepClearsTheStoredStepAndFinishesOnReturn)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    const QString key = QStringLiteral("tour.step");
    // Step 5 is the last of six, so the flow made from this value opens on the page with "Done".
    defaults.setValue(key, 5);
    OnboardingFlow flow{sixSteps(), key, std::nullopt, &defaults};
    flow.canOpen = [](int) { return false; }; // "Done" never depends on the next step
    int finishes = 0;
    OnboardingShell shell(&flow, [&] { ++finishes; }, [] { return new QWidget; });
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    shell.activateWindow();
    // An exposed window need not be the active one, so activation is waited for separately before
    // the key is sent.
    ASSERT_TRUE(runUntil([&] { return shell.isActiveWindow(); }));
    QAbstractButton* done = shell.buttons().value(0);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    EXPECT_TRUE(done->isEnabled());
    // The key goes to the shell, not to the button, so the shell itself has to pass Return on to
    // "Done".
    QTest::keyClick(&shell, Qt::Key_Return);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(defaults.contains(key));
}

TEST(OnboardingShell, ReturnMovesOnAndTheOldButtonsGoLater)
{
    ShellFixture f;
    f.shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.shell));
    f.shell.activateWindow();
    ASSERT_TRUE(runUntil([&] { return f.shell.isActiveWindow(); }));
    // A QPointer turns null when its button is deleted, so it may be looked at after the moves
    // whether or not the deletion has happened yet.
    QPointer<QAbstractButton> first = f.next();
    QTest::keyClick(&f.shell, Qt::Key_Return);
    // The second Return must reach the button made for step 1; if the old one still took it, the
    // index would not be a clean 2.
    QTest::keyClick(&f.shell, Qt::Key_Return);
    EXPECT_EQ(f.flow.index(), 2);
    // The button that moved the flow was not deleted under its own click; it is out of the footer.
    ASSERT_EQ(f.shell.buttons().size(), 1);
    EXPECT_NE(f.shell.buttons().first(), first.data());
    EXPECT_TRUE(first.isNull() || first->isHidden());
}

// Assistive tools see which step is the current one, and the selection follows the flow.
TEST(OnboardingShell, CurrentStepRowIsSelectedForAssistiveTools)
{
    ShellFixture f;
    const auto selected = [&] {
        std::vector<bool> seen;
        for (OnboardingStepRow* row : f.shell.stepRows()) {
            // The query can give null, so a row without an interface fails the expectation and
            // counts as not selected instead of crashing the test.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
            EXPECT_TRUE(face && face->state().selectable);
            seen.push_back(face && face->state().selected);
        }
        return seen;
    };
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, false, false, false, false}));
    f.next()->click();
    f.next()->click();
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true, false, false, false}));
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(f.shell.stepRows()[0]);
    ASSERT_TRUE(first->actionInterface());
    // Pressing through the accessibility interface has to do what a click does. Step 0 is already
    // reached, so its row may be opened.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.flow.index(), 0);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, false, false, false, false}));
}

namespace {

struct PermissionCase {
    PermissionStatus status;
    bool requested;
    const char* shown; // the button's title, or "Allowed"
};

} // namespace

TEST(PermissionRow, ShowsAllowedOrTheButtonThatFits)
{
    // Denied access reads "Open Settings" only once it has been requested before; undetermined
    // access reads "Allow" either way. For the granted case the text serves just as a failure
    // message, as the button is hidden.
    for (const PermissionCase& c : {PermissionCase{PermissionStatus::granted, true, "Allowed"},
                                    PermissionCase{PermissionStatus::denied, false, "Allow"},
                                    PermissionCase{PermissionStatus::denied, true, "Open Settings"},
                                    PermissionCase{PermissionStatus::notDetermined, true, "Allow"},
                                    PermissionCase{PermissionStatus::notDetermined, false, "Allow"}}) {
        // A copy that the request lambda changes to granted, so that the monitor's next status
        // reading gives the new answer.
        PermissionStatus status = c.status;
        int requests = 0;
        PermissionsMonitor monitor({SystemPermission::microphone},
                                   {[&](SystemPermission) { return status; }, [&](SystemPermission) -> QCoro::Task<> {
                                        ++requests;
                                        status = PermissionStatus::granted;
                                        co_return;
                                    }});
        PermissionRow row(SystemPermission::microphone, QStringLiteral("why"), &monitor,
                          [&](SystemPermission) { return c.requested; });
        const bool granted = c.status == PermissionStatus::granted;
        EXPECT_EQ(row.allowedLabel()->isHidden(), !granted) << c.shown;
        EXPECT_EQ(row.button()->isHidden(), granted) << c.shown;
        if (granted)
            continue;
        EXPECT_EQ(row.button()->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(row.button()->prominent());
        // The button asks through the monitor; the row follows the answer.
        row.button()->click();
        // The request is a coroutine and the row hears of its result through the monitor, so the
        // label is waited for.
        EXPECT_TRUE(runUntil([&] { return !row.allowedLabel()->isHidden(); })) << c.shown;
        // Both button titles lead here, so "Open Settings" also makes exactly one request through
        // the monitor.
        EXPECT_EQ(requests, 1);
        EXPECT_TRUE(row.button()->isHidden());
    }
}

// Every page, a scroll area too, lies 28 in from the divider and from the right edge and 14
// below the top; moving on keeps the inset for the next page.
TEST(OnboardingShell, PagesAreInsetBesideTheSidebar)
{
    OnboardingFlow flow{sixSteps()};
    OnboardingShell shell(&flow, [] {}, [] { return new QScrollArea; });
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    // The 1 is the divider between sidebar and page.
    const int left = OnboardingShell::sidebarWidth + 1 + 28;
    for (int step = 0; step < 2; ++step) {
        // Fetched inside the loop because the second pass must measure the page made after next().
        QWidget* page = shell.content();
        ASSERT_TRUE(runUntil([&] { return page->geometry().left() == left; })) << step << ": " << page->geometry().left();
        EXPECT_EQ(page->geometry().top(), 14);
        // QRect::right() is the last pixel inside, one less than left plus width, hence the extra
        // 1: a width of 780 gives 751.
        EXPECT_EQ(page->geometry().right(), OnboardingShell::shellSize.width() - 28 - 1);
        flow.next();
    }
}
