/*
 * Drives a QuickAccessController through its public calls and commands and checks what comes out
 * at the fakes around it. The fixture hands the controller a factory that makes FakeCards, a
 * library and a desktop that record their calls, and a callback that reports the visible area.
 * Tests show captures, act on them directly, through a card's bridge or through menu entries, and
 * then read the recorded frames, flags and requests. Library and desktop work is made of
 * coroutines, so a test has to run the event loop, with settle() or a timed wait, before it checks
 * results that arrive later.
 */
#include "Tarnwick/QuickAccess/tests/QuickAccessFakes.h"

#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/QuickAccess/CardBridge.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "tests/support/CapturedLog.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace tarnwick::testing {
namespace {

// Room for three normal cards: (500 - 32 + 10) / 156 = 3.06.
const GlobalRect threeCards{100, 50, 1000, 500};

// Builds a capture with a fresh id, so two calls with the same number still give different
// captures. The number becomes the record's scale, which matters where scaling is tested: item(2)
// can be scaled down to 1x, item(1) cannot. The history path is only a name; no file is put there.
CaptureItem item(int n, std::optional<quint32> display = 1)
{
    CaptureItem made;
    made.record.id = QUuid::createUuid();
    made.historyURL = QUrl::fromLocalFile(QStringLiteral("/history/") + made.record.id.toString(QUuid::WithoutBraces)
                                          + QStringLiteral("/capture.png"));
    made.record.scale = n;
    made.displayID = display;
    return made;
}

class ControllerTest : public ::testing::Test {
protected:
    // The body runs once all members exist, so the ten seconds are set after the controller was
    // built. The countdown test relies on this number.
    ControllerTest()
    {
        settings.changeQuickAccess([](QuickAccessSettings& s) { s.autoCloseSeconds = 10; });
    }

    // Ownership of each card goes to the caller, while made keeps a plain pointer in order of
    // creation. That is how a test can reach the first or the newest card by index, even when the
    // stack no longer lists it.
    QuickAccessController::CardFactory factory()
    {
        return [this](const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size) {
            auto card = std::make_unique<FakeCard>(item, thumbnail, size);
            made.push_back(card.get());
            return card;
        };
    }

    FakeCard* cardOf(const CaptureItem& item) const
    {
        // The downcast holds because factory() makes nothing but FakeCards.
        return static_cast<FakeCard*>(controller.card(item.id()).get());
    }
    QList<QUuid> ids(std::initializer_list<CaptureItem> items) const
    {
        QList<QUuid> list;
        for (const CaptureItem& i : items)
            list.append(i.id());
        return list;
    }
    // Runs the events that are pending now and returns. It does not wait for work that finishes
    // later, so tests that depend on image loading or on held library calls use QTest::qWait
    // instead.
    void settle() { QCoreApplication::processEvents(); }

    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    // The controller takes references to the store, the library and the desktop, and its callbacks
    // use made, visible and framesAskedFor. It is therefore declared last: members are built in
    // this order and destroyed in reverse, so everything it refers to outlives it.
    SettingsStore settings{defaults};
    FakeLibrary library;
    FakeDesktop desktop;
    // Read through the callback each time the controller asks, so assigning a new rectangle
    // changes the room for the cards from the next question on.
    GlobalRect visible = threeCards;
    std::vector<std::optional<quint32>> framesAskedFor;
    std::vector<FakeCard*> made;
    QuickAccessController controller{library, desktop, settings, factory(), [this](std::optional<quint32> display) {
                                         framesAskedFor.push_back(display);
                                         return visible;
                                     }};
};

TEST_F(ControllerTest, CardsStackInTheChosenCornerNewestNearest)
{
    struct Case {
        QuickAccessSettings::Corner corner;
        bool large;
        double x;
    };
    // The area starts at x 100 and is 1000 wide. On the left a card begins at 100 + 16 = 116; on
    // the right it ends 16 before 1100, which gives 864 for a normal card and 784 for a large one.
    for (const Case& c : {Case{QuickAccessSettings::Corner::bottomLeft, false, 116},
                          Case{QuickAccessSettings::Corner::bottomRight, false, 1100 - 16 - 220},
                          Case{QuickAccessSettings::Corner::bottomRight, true, 1100 - 16 - 300}}) {
        // Clears the cards of the round before, so that each round has a stack of exactly two.
        controller.perform(QuickAccessCommand::closeAll());
        settings.changeQuickAccess([&](QuickAccessSettings& s) {
            s.corner = c.corner;
            s.isLarge = c.large;
        });
        visible = GlobalRect{100, 50, 1000, 1000};
        const CaptureItem a = item(1), b = item(2);
        controller.show(a, std::nullopt);
        controller.show(b, std::nullopt);
        const Size size = c.large ? QuickAccessController::largeCardSize : QuickAccessController::normalCardSize;
        // The area ends at 50 + 1000 = 1050. A normal card is 146 high, so the newest sits at 1050
        // - 16 - 146 = 888, and the older one goes a card and a gap of 10 higher, to 732.
        const double bottom = 1050 - 16 - size.height;
        EXPECT_EQ(cardOf(b)->presentedAt, GlobalRect(c.x, bottom, size.width, size.height));
        EXPECT_EQ(cardOf(b)->presentedCorner, c.corner);
        // The older card was first presented in the corner too and moved up when the second came,
        // so its current frame is checked and not the one it was presented at.
        EXPECT_EQ(cardOf(a)->frame(), GlobalRect(c.x, bottom - size.height - 10, size.width, size.height));
        EXPECT_EQ(cardOf(b)->size, size);
    }
}

TEST_F(ControllerTest, AFourthCardEvictsTheOldestRestorably)
{
    const CaptureItem a = item(1), b = item(2), c = item(3), d = item(4);
    for (const CaptureItem& i : {a, b, c, d})
        controller.show(i, std::nullopt);
    // The stack lists the newest first. Only three cards fit, so showing d pushed out a, the
    // oldest.
    EXPECT_EQ(controller.stack().open(), ids({d, c, b}));
    ASSERT_EQ(made.size(), 4u);
    EXPECT_TRUE(made[0]->dismissed);
    // An evicted card gets no slide direction, unlike one that was swiped away.
    EXPECT_EQ(made[0]->dismissedLeft, std::nullopt);
    EXPECT_TRUE(controller.canRestore());

    // A restored capture comes back as the newest card. The stack is full again at that moment, so
    // b, now the oldest, has to go in turn.
    controller.perform(QuickAccessCommand::restoreLast());
    EXPECT_EQ(controller.stack().open(), ids({a, d, c}));
    EXPECT_TRUE(made[1]->dismissed);
    // Restoring makes a new card and does not revive the dismissed one: four from the shows and a
    // fifth for a. It lands in the corner at y 550 - 16 - 146 = 388.
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(made[4]->item(), a);
    EXPECT_EQ(made[4]->presentedAt, GlobalRect(116, 550 - 16 - 146, 220, 146));
}

TEST_F(ControllerTest, CloseAllRestoresOldestFirstAndOnlyTheLastTen)
{
    const CaptureItem a = item(1), b = item(2), c = item(3);
    for (const CaptureItem& i : {a, b, c})
        controller.show(i, std::nullopt);
    controller.perform(QuickAccessCommand::closeAll());
    EXPECT_FALSE(controller.hasCards());
    // Closing all puts the oldest capture at the front of the restore list, so repeated restores
    // bring a, b and c back in their first order and rebuild the same stack.
    for (const CaptureItem& expected : {a, b, c}) {
        controller.perform(QuickAccessCommand::restoreLast());
        EXPECT_EQ(made.back()->item(), expected);
    }

    controller.perform(QuickAccessCommand::closeAll());
    std::vector<CaptureItem> items;
    // Each capture is closed before the next is shown, so none is evicted for lack of room and the
    // list grows by one a round. Eleven closes against a limit of ten push out items[0], along
    // with a, b and c from before.
    for (int n = 0; n < 11; ++n) {
        items.push_back(item(n));
        controller.show(items.back(), std::nullopt);
        controller.close(items.back().id());
    }
    QList<QUuid> lastTen;
    // The most recently closed comes first, so the expected list runs from items[10] down to
    // items[1].
    for (int n = 10; n >= 1; --n)
        lastTen.append(items[n].id());
    EXPECT_EQ(controller.stack().recentlyClosed(), lastTen);
    controller.perform(QuickAccessCommand::restoreLast());
    EXPECT_EQ(made.back()->item(), items[10]);
}

TEST_F(ControllerTest, ASecondCardForAnOpenCaptureIsNotMade)
{
    const CaptureItem a = item(1);
    controller.show(a, std::nullopt);
    // Showing an open capture again must not reach the factory. A second card for the same id
    // could be left on screen after closeAll, which the loop below checks.
    controller.show(a, std::nullopt);
    EXPECT_EQ(made.size(), 1u);
    controller.perform(QuickAccessCommand::closeAll());
    for (FakeCard* card : made)
        EXPECT_TRUE(card->dismissed) << "a card left on screen";
}

TEST_F(ControllerTest, HidingNeedsACardAndANewCaptureShowsAllAgain)
{
    // With no cards there is nothing to hide, and the toggle must leave the state alone; otherwise
    // the controller would count as hidden before its first capture.
    controller.perform(QuickAccessCommand::toggleVisibility());
    EXPECT_FALSE(controller.isHidden());

    const CaptureItem a = item(1), b = item(2);
    controller.show(a, std::nullopt);
    controller.perform(QuickAccessCommand::toggleVisibility());
    EXPECT_TRUE(controller.isHidden());
    EXPECT_FALSE(cardOf(a)->shown);
    // A new capture ends the hidden state for the whole stack, so the older card comes back along
    // with the new one.
    controller.show(b, std::nullopt);
    EXPECT_FALSE(controller.isHidden());
    EXPECT_TRUE(cardOf(a)->shown);
    EXPECT_TRUE(cardOf(b)->shown);
}

TEST_F(ControllerTest, ScreenChangeClosesWhatNoLongerFitsAndMovesTheRest)
{
    visible = GlobalRect{0, 0, 1000, 1000};
    const CaptureItem a = item(1), b = item(2), c = item(3);
    for (const CaptureItem& i : {a, b, c})
        controller.show(i, std::nullopt);
    // A height of 1000 has room for six cards, as 978 / 156 = 6.27, but 300 gives (300 - 32 + 10)
    // / 156 = 1.78. Assigning the rectangle does nothing by itself; the controller looks again
    // when screensChanged() is called.
    visible = GlobalRect{0, 0, 800, 300};  // one card
    controller.screensChanged();
    EXPECT_EQ(controller.stack().open(), ids({c}));
    // The oldest is at the front here as well, so the next restore would bring back a.
    EXPECT_EQ(controller.stack().recentlyClosed(), ids({a, b}));
    EXPECT_EQ(cardOf(c)->frame(), GlobalRect(16, 300 - 16 - 146, 220, 146));
}

TEST_F(ControllerTest, TheCountdownClosesRestorablyWithTheSettingsTime)
{
    const CaptureItem a = item(1);
    controller.show(a, std::nullopt);
    FakeCard* card = made.back();
    EXPECT_EQ(card->autoCloseSeconds, 10);
    EXPECT_TRUE(card->counting);
    // The fake card runs no timer. Calling the stored callback stands for the countdown reaching
    // its end, and the close it causes must go on the restore list like one made by hand.
    card->onFire();
    EXPECT_TRUE(card->dismissed);
    EXPECT_TRUE(controller.canRestore());
}

TEST_F(ControllerTest, AShareFileSetMeanwhileStays)
{
    // Set before the cards are shown, because showing a card is what asks the library for a
    // shareable file. Both requests then wait while the test gives a its own file.
    library.held = true;
    const CaptureItem a = item(1), b = item(2);
    controller.show(a, std::nullopt);
    controller.show(b, std::nullopt);
    const QUrl saved = QUrl::fromLocalFile(QStringLiteral("/saved/mine.png"));
    cardOf(a)->setShareFile(saved);
    library.release();
    // Waits at most about half a second for b to get its file. That shows the held answers were
    // let go, so a keeping its own file is not just an answer still on its way.
    for (int i = 0; i < 50 && !cardOf(b)->shareFile(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(cardOf(a)->shareFile(), saved);
    EXPECT_EQ(cardOf(b)->shareFile(), QUrl::fromLocalFile(QStringLiteral("/shared/") + b.id().toString()));
}

TEST_F(ControllerTest, SaveAllSavesOnlyUnsavedCardsAndAFailureKeepsTheCard)
{
    CaptureItem saved = item(1);
    saved.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/old.png")));
    const CaptureItem a = item(2), b = item(3);
    for (const CaptureItem& i : {saved, a, b})
        controller.show(i, std::nullopt);
    controller.perform(QuickAccessCommand::saveAll());
    settle();
    // The capture that already has a saved file is skipped. The other two are saved in stack
    // order, newest first.
    ASSERT_EQ(library.saves.size(), 2u);
    EXPECT_EQ(library.saves[0], b);
    EXPECT_EQ(library.saves[1], a);
    EXPECT_TRUE(cardOf(a)->item().isSaved());
    // The saved file replaces the shared copy, so a later drag hands out the file the user keeps.
    EXPECT_EQ(cardOf(a)->shareFile(), cardOf(a)->item().savedURL());

    const CaptureItem c = item(4);
    // This fourth card evicts the oldest, the one saved beforehand, which the rest of the test no
    // longer needs.
    controller.show(c, std::nullopt);
    library.saveFails = true;
    CapturedLog log;
    controller.save(c.id());
    settle();
    EXPECT_FALSE(cardOf(c)->item().isSaved());
    EXPECT_FALSE(cardOf(c)->dismissed);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("[quickAccess] Save failed")))
        << log.lines().join('\n').toStdString();
}

TEST_F(ControllerTest, ShowCommandLoadsTheStoredThumbnailOnlyForAClosedCapture)
{
    const QString path = QDir::tempPath() + QStringLiteral("/card-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    QImage picture(1600, 400, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    // No display is given, and the check on framesAskedFor below shows that the controller passes
    // this on unchanged when it asks for the visible area.
    CaptureItem stored = item(1, std::nullopt);
    stored.historyURL = QUrl::fromLocalFile(path);

    controller.perform(QuickAccessCommand::show(stored));
    // The picture is loaded before the card is made, so the test polls for up to about a second.
    // The thumbnail comes out at half size, 1600 x 400 to 800 x 200, with its proportions kept.
    for (int i = 0; i < 100 && made.empty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(made[0]->thumbnail());
    EXPECT_EQ(made[0]->thumbnail()->size(), QSize(800, 200));
    EXPECT_EQ(framesAskedFor.back(), std::nullopt);

    controller.perform(QuickAccessCommand::show(stored));
    // Nothing signals that no card was made, so this waits a fixed time in which a second one
    // would have turned up.
    QTest::qWait(100);
    EXPECT_EQ(made.size(), 1u);
    QFile::remove(path);
}

// Cards whose actions are watched: what reached the library, the desktop and the router.
class ActionTest : public ControllerTest {
protected:
    ActionTest()
    {
        // Actions the controller does not carry out itself end up in this list, in the order they
        // were handed over.
        controller.setPerform([this](const AppAction& action) { handedOver.push_back(action); });
    }

    // Gives back the newest card made, so the capture must not be open already: in that case no
    // card is made and the pointer would belong to another capture. Settling first lets the
    // request for the shareable file finish.
    FakeCard* showCard(const CaptureItem& shown)
    {
        controller.show(shown, std::nullopt);
        settle();
        return made.back();
    }
    // Turns a menu into plain strings, with a dash for a separator and a suffix for a disabled
    // entry, so one comparison covers texts, order and enabled state.
    static QStringList titles(const QMenu& menu)
    {
        QStringList list;
        for (const QAction* action : menu.actions())
            list << (action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return list;
    }
    // Returns null when no entry has this exact title.
    static QAction* entry(const QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    std::vector<AppAction> handedOver;
};

TEST_F(ActionTest, EachViewEventReachesItsCall)
{
    const CaptureItem a = item(1);
    FakeCard* card = showCard(a);
    ThumbnailViewDelegate& bridge = *card->bridge;

    bridge.copy(true);
    settle();
    EXPECT_EQ(library.copies.size(), 1u);
    EXPECT_FALSE(card->dismissed) << "Alt-copy keeps the card";
    bridge.hoverChanged(true);
    EXPECT_FALSE(card->counting);
    bridge.hoverChanged(false);
    EXPECT_TRUE(card->counting);
    EXPECT_EQ(bridge.dragFile(), QUrl::fromLocalFile(QStringLiteral("/shared/") + a.id().toString()));
    // The same call does two things: it saves while the capture has no saved file, and shows that
    // file in its folder once there is one.
    bridge.saveOrReveal();
    settle();
    EXPECT_EQ(library.saves.size(), 1u);
    EXPECT_EQ(bridge.dragFile(), card->item().savedURL()) << "the saved file is dragged once there";
    bridge.saveOrReveal();
    EXPECT_EQ(desktop.revealed, std::vector<QUrl>{*card->item().savedURL()});
    std::unique_ptr<QMenu> menu = bridge.menu();
    EXPECT_TRUE(card->menuOpen);
    // Opening the menu has already stopped the countdown. It is cleared again so that the check
    // after the leave depends on that event alone.
    card->counting = false;
    bridge.hoverChanged(false);
    EXPECT_FALSE(card->counting) << "the open menu restarts the countdown, not the leave";
    bridge.copy(false);
    settle();
    EXPECT_TRUE(card->dismissed);
    EXPECT_TRUE(controller.canRestore());

    struct Case {
        std::function<void(ThumbnailViewDelegate&)> send;
        std::optional<bool> slideLeft;
    };
    // The swipes pass their direction on to the dismissal; a drop and a plain close have none.
    // Each round uses a new capture, so a new card is made each time.
    for (const Case& c : {Case{[](auto& b) { b.fileDropped(); }, std::nullopt},
                          Case{[](auto& b) { b.swipedAway(true); }, true},
                          Case{[](auto& b) { b.swipedAway(false); }, false},
                          Case{[](auto& b) { b.close(); }, std::nullopt}}) {
        FakeCard* next = showCard(item(2));
        c.send(*next->bridge);
        EXPECT_TRUE(next->dismissed);
        EXPECT_EQ(next->dismissedLeft, c.slideLeft);
    }
    FakeCard* hidden = showCard(item(3));
    // Swiping down hides the whole stack and does not close the card.
    hidden->bridge->swipedDown();
    EXPECT_TRUE(controller.isHidden());
}

TEST_F(ActionTest, EditPinAndRecognizeGoToTheRouterAndTrashForgets)
{
    const CaptureItem a = item(1), b = item(2), c = item(3), d = item(4);
    showCard(a)->bridge->edit();
    showCard(b)->bridge->pin();
    FakeCard* reading = showCard(c);
    controller.recognizeText(c.id());
    ASSERT_EQ(handedOver.size(), 3u);
    EXPECT_EQ(handedOver[0], AppAction::editor(EditorCommand::open(a)));
    EXPECT_EQ(handedOver[1], AppAction::pin(PinCommand::pin(b)));
    EXPECT_EQ(handedOver[2], AppAction::recognizeText(c));
    // Recognizing text leaves the card open, whereas editing closes it and keeps it restorable.
    EXPECT_FALSE(reading->dismissed);
    EXPECT_TRUE(controller.stack().recentlyClosed().contains(a.id()));

    FakeCard* trashed = showCard(d);
    trashed->bridge->trash();
    settle();
    EXPECT_EQ(library.trashed.size(), 1u);
    EXPECT_TRUE(trashed->dismissed);
    // A trashed capture must not be offered for restoring, since its files are gone from the
    // library.
    EXPECT_FALSE(controller.stack().recentlyClosed().contains(d.id()));
    EXPECT_FALSE(controller.stack().open().contains(d.id()));

    // One failure serves both trash and copy in the fake library. Each of them would close the
    // card on success, so the card staying open shows that the close depends on the result.
    library.failure = CaptureError::writeFailed(QStringLiteral("busy"));
    CapturedLog log;
    FakeCard* kept = showCard(item(5));
    kept->bridge->trash();
    kept->bridge->copy(false);
    settle();
    EXPECT_FALSE(kept->dismissed);
    const QString lines = log.lines().join('\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("[quickAccess] Trash failed"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("[quickAccess] Copy failed"))) << lines.toStdString();
}

// The history could not take the capture, the save folder did: the card offers what works
// on the saved file, and nothing that needs the history copy.
TEST_F(ActionTest, ACardWithoutAHistoryCopyWorksOnItsSavedFile)
{
    CaptureItem saved = item(2);
    saved.historyURL = QUrl();
    saved.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/Shot.png")));
    FakeCard* card = showCard(saved);
    // Even Save As is off here: like the other disabled entries it would work from the history
    // copy. What remains needs only the saved file, or no file at all.
    EXPECT_EQ(titles(*controller.menu(saved.id())),
              QStringList({"Annotate (off)", "Pin (off)", "Recognize Text (off)", "Copy (off)",
                           "Copy and Keep Open (off)", "Save (off)", "Save As… (off)", "Scale to 1x (off)",
                           "Flip Horizontally (off)", "Open With", "Show in Folder", "-", "Move to Trash (off)",
                           "Close"}));
    EXPECT_FALSE(card->bridge->canEdit());
    EXPECT_EQ(card->bridge->dragFile(), saved.savedURL());
    card->bridge->saveOrReveal();
    EXPECT_EQ(desktop.revealed, std::vector<QUrl>{*saved.savedURL()});
}

// Without a file manager the card says so, and where the file is.
TEST_F(ActionTest, ShowInFolderThatShowsNothingSaysWhereTheFileIs)
{
    CaptureItem saved = item(1);
    saved.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/Shots/Shot.png")));
    FakeCard* card = showCard(saved);
    desktop.revealFailure = kestrin::PlatformError{QStringLiteral("FileManager1"), 0, std::nullopt};
    CapturedLog log;
    card->bridge->saveOrReveal();
    // The fake records the request before it answers with the failure, so this shows that the
    // folder was really asked for.
    EXPECT_EQ(desktop.revealed, std::vector<QUrl>{*saved.savedURL()});
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("[quickAccess] Show in Folder failed: FileManager1")))
        << log.lines().join('\n').toStdString();
    const auto toast = kestrin::Toast::current();
    ASSERT_TRUE(toast);
    const auto* title = toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle"));
    const auto* detail = toast->panel().findChild<QLabel*>(QStringLiteral("toastDetail"));
    ASSERT_TRUE(title && detail);
    EXPECT_EQ(title->text(), QStringLiteral("Could not show the screenshot in its folder"));
    EXPECT_EQ(detail->text(), QStringLiteral("No file manager answered. The file is in /saved/Shots."));
    EXPECT_FALSE(card->dismissed);
}

// Until the application has an editor, a card offers no way to it and stays where it is.
TEST_F(ActionTest, WithoutAnEditorAnnotateIsOffAndKeepsTheCard)
{
    // The router's answer decides whether the editor is offered. Pictures and recordings name the
    // entry differently but depend on the same answer, so the loop tries both.
    controller.setCanPerform([](const AppAction& action) { return action.kind() != AppAction::Kind::editor; });
    for (const bool recording : {false, true}) {
        CaptureItem capture = item(1);
        if (recording)
            capture.record.mode = CaptureRecord::recordingMode;
        FakeCard* card = showCard(capture);
        EXPECT_FALSE(card->bridge->canEdit());
        const QString title = recording ? QStringLiteral("Edit Video") : QStringLiteral("Annotate");
        std::unique_ptr<QMenu> menu = controller.menu(capture.id());
        ASSERT_TRUE(entry(*menu, title));
        EXPECT_FALSE(entry(*menu, title)->isEnabled());
        // Called directly although the view reports that it cannot edit: the controller has to
        // refuse by itself and not depend on a disabled button.
        card->bridge->edit();
        EXPECT_FALSE(card->dismissed);
        EXPECT_TRUE(controller.card(capture.id()));
    }
    EXPECT_TRUE(handedOver.empty());

    // With an empty function no action is ruled out, and the editor is offered again.
    controller.setCanPerform({});
    FakeCard* card = showCard(item(1));
    EXPECT_TRUE(card->bridge->canEdit());
    EXPECT_TRUE(entry(*controller.menu(card->item().id()), QStringLiteral("Annotate"))->isEnabled());
}

TEST_F(ActionTest, TheMenuOfAPictureAndOfARecording)
{
    // Scale 2 enables scaling to 1x, and without a saved file Save is on and Show in Folder off.
    // The movie below is saved and has these two the other way round. Three cards just fit, so the
    // picture is still open when its menu is used at the end.
    CaptureItem picture = item(2);
    showCard(picture);
    std::unique_ptr<QMenu> menu = controller.menu(picture.id());
    EXPECT_EQ(titles(*menu), QStringList({"Annotate", "Pin", "Recognize Text", "Copy", "Copy and Keep Open", "Save",
                                          "Save As…", "Scale to 1x", "Flip Horizontally", "Open With",
                                          "Show in Folder (off)", "-", "Move to Trash", "Close"}));
    CaptureItem atOne = item(1);
    showCard(atOne);
    EXPECT_FALSE(entry(*controller.menu(atOne.id()), QStringLiteral("Scale to 1x"))->isEnabled());

    CaptureItem movie = item(1);
    movie.record.mode = CaptureRecord::recordingMode;
    movie.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/movie.mp4")));
    showCard(movie);
    EXPECT_EQ(titles(*controller.menu(movie.id())),
              QStringList({"Edit Video", "Open", "Copy", "Copy and Keep Open", "Save (off)", "Save As…",
                           "Export as GIF…", "Open With", "Show in Folder", "-", "Move to Trash", "Close"}));

    // Entries reach their calls.
    entry(*menu, QStringLiteral("Recognize Text"))->trigger();
    EXPECT_EQ(handedOver.back(), AppAction::recognizeText(picture));
    entry(*menu, QStringLiteral("Copy and Keep Open"))->trigger();
    settle();
    EXPECT_EQ(library.copies.back(), picture);
    EXPECT_TRUE(controller.card(picture.id()));
    entry(*menu, QStringLiteral("Save"))->trigger();
    settle();
    EXPECT_EQ(library.saves.back().id(), picture.id());
    entry(*menu, QStringLiteral("Close"))->trigger();
    EXPECT_FALSE(controller.card(picture.id()));
    // The menu outlives its card. Its entries look the card up by id when they are triggered, so
    // one chosen after the close finds none and must not touch the library.
    entry(*menu, QStringLiteral("Move to Trash"))->trigger();
    settle();
    EXPECT_TRUE(library.trashed.empty()) << "the card had closed";
}

TEST_F(ActionTest, OpenWithListsTwelveAndOpensWithTheChosenOne)
{
    // Twenty applications are offered so that the limit of twelve in the submenu shows; the fake
    // desktop returns them all.
    for (int n = 0; n < 20; ++n)
        desktop.apps.append({QStringLiteral("app%1.desktop").arg(n), QStringLiteral("App %1").arg(n), {}});
    const CaptureItem a = item(1);
    showCard(a);
    std::unique_ptr<QMenu> menu = controller.menu(a.id());
    QMenu* openWith = entry(*menu, QStringLiteral("Open With"))->menu();
    ASSERT_NE(openWith, nullptr);
    ASSERT_EQ(openWith->actions().size(), 12);
    EXPECT_EQ(desktop.askedForApplications.back().first, controller.dragFile(a.id()));
    // The index counts from zero, so this is the application with the id app3.desktop. After a
    // successful launch the card closes.
    openWith->actions()[3]->trigger();
    settle();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].second, QStringLiteral("app3.desktop"));
    EXPECT_FALSE(controller.card(a.id()));

    desktop.openFailure = kestrin::PlatformError{QStringLiteral("gio"), 1, std::nullopt};
    const CaptureItem b = item(2);
    showCard(b);
    controller.open(b.id(), desktop.apps[0]);
    settle();
    EXPECT_TRUE(controller.card(b.id())) << "a failed launch keeps the card";
    // Without an application the controller uses the other open call of the desktop, which the
    // fake records with an empty id.
    controller.open(b.id(), std::nullopt);
    settle();
    EXPECT_EQ(desktop.opened.back().second, QString()) << "with the default application";
    EXPECT_TRUE(controller.card(b.id())) << "so does a failed open with the default application";
}

TEST_F(ActionTest, SaveAsExportsWhereTheUserChose)
{
    const CaptureItem a = item(1);
    showCard(a);
    controller.saveAs(a.id());
    settle();
    ASSERT_EQ(desktop.panels.size(), 1u);
    EXPECT_EQ(desktop.panels[0].name, QStringLiteral("Shot.png"));
    // The fake answers with no location until chosen is set, which is what a cancelled panel looks
    // like.
    EXPECT_TRUE(library.exports.empty()) << "cancelled";
    desktop.chosen = QUrl::fromLocalFile(QStringLiteral("/elsewhere/x.png"));
    controller.saveAs(a.id());
    settle();
    ASSERT_EQ(library.exports.size(), 1u);
    EXPECT_EQ(library.exports[0].second, *desktop.chosen);
    // An export to a chosen place is a copy and does not count as saving, so Save stays available
    // for the card.
    EXPECT_FALSE(controller.card(a.id())->item().isSaved());
}

// An asymmetric picture, so a flip shows.
QImage asymmetric(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    // Only the leftmost column is red. After one horizontal flip the pixel at (0, 0) is blue,
    // after two it is red again.
    for (int y = 0; y < height; ++y)
        image.setPixelColor(0, y, Qt::red);
    return image;
}

TEST_F(ActionTest, TransformsOfACardRunOneAtATime)
{
    // Held library calls are let go one at a time, then all at once.
    const auto letTheLibraryGoStepByStep = [this] {
        for (int i = 0; i < 10; ++i) {
            // release() clears held, so it has to be set again after every wait. A library call
            // that comes later then stops until the next round, which spreads the load and store
            // steps of the transforms over several rounds.
            library.release();
            QTest::qWait(20);
            library.held = true;
        }
        library.held = false;
        library.release();
        QTest::qWait(50);
    };
    CaptureItem a = item(1);
    library.images.insert(a.id(), asymmetric(40, 20));
    FakeCard* card = showCard(a);
    library.held = true;
    // Both flips are requested before the library answers. If the second loaded the picture before
    // the first had stored its result, both would start from the same pixels and the picture would
    // end up flipped once.
    controller.transform(a.id(), QuickAccessController::Transform::flip);
    controller.transform(a.id(), QuickAccessController::Transform::flip);
    letTheLibraryGoStepByStep();
    ASSERT_EQ(library.replacements.size(), 2u);
    EXPECT_EQ(library.images.value(a.id()).pixelColor(0, 0), QColor(Qt::red)) << "two flips give the picture back";
    ASSERT_TRUE(card->thumbnail());
    EXPECT_EQ(card->thumbnail()->pixelColor(0, 0), QColor(Qt::red));

    CaptureItem b = item(2);
    library.images.insert(b.id(), asymmetric(200, 100));
    library.replacements.clear();
    showCard(b);
    library.held = true;
    // At scale 2 the 200 x 100 picture shrinks to 100 x 50 at scale 1. The flip has to take the
    // scale from the updated capture; with the value from when it was requested it would store 2
    // again.
    controller.transform(b.id(), QuickAccessController::Transform::scaleTo1x);
    controller.transform(b.id(), QuickAccessController::Transform::flip);
    letTheLibraryGoStepByStep();
    ASSERT_EQ(library.replacements.size(), 2u);
    EXPECT_EQ(library.replacements[1], std::make_pair(QSize(100, 50), 1.0)) << "the flip keeps the new scale";
    EXPECT_EQ(controller.card(b.id())->item().record.scale, 1);

    // No picture is stored for this id, so loading gives nothing and the transform has to end
    // before it replaces anything.
    CaptureItem missing = item(2);
    library.replacements.clear();
    showCard(missing);
    controller.transform(missing.id(), QuickAccessController::Transform::flip);
    QTest::qWait(50);
    EXPECT_TRUE(library.replacements.empty()) << "an unreadable picture only beeps";
}

TEST_F(ActionTest, GifExportOnlyForRecordingsAndOnlyWhenAFileIsChosen)
{
    const CaptureItem picture = item(1);
    showCard(picture);
    controller.exportGIF(picture.id());
    settle();
    EXPECT_TRUE(desktop.panels.empty());

    CaptureItem movie = item(1);
    movie.record.mode = CaptureRecord::recordingMode;
    showCard(movie);
    controller.exportGIF(movie.id());
    settle();
    ASSERT_EQ(desktop.panels.size(), 1u);
    // The library suggests a .png name for every capture; the controller keeps its base and
    // changes the ending for the export.
    EXPECT_EQ(desktop.panels[0].name, QStringLiteral("Shot.gif"));
    EXPECT_EQ(desktop.panels[0].folder, QStringLiteral("/saved"));
    EXPECT_EQ(desktop.panels[0].types, QStringList{QStringLiteral("image/gif")});
    EXPECT_TRUE(library.gifs.empty());
    desktop.chosen = QUrl::fromLocalFile(QStringLiteral("/saved/Shot.gif"));
    controller.exportGIF(movie.id());
    settle();
    ASSERT_EQ(library.gifs.size(), 1u);
    EXPECT_EQ(library.gifs[0].second, *desktop.chosen);
}

TEST(CardBridgeAlone, DoesNothingOnceTheControllerIsGone)
{
    // The bridge is given no controller, as when a view outlives it. Events are then dropped, and
    // menu() still returns a menu, an empty one, so its caller need not check for null.
    CardBridge bridge(nullptr, QUuid::createUuid());
    bridge.copy(false);
    bridge.close();
    EXPECT_EQ(bridge.dragFile(), std::nullopt);
    EXPECT_TRUE(bridge.menu()->actions().isEmpty());
}

} // namespace
} // namespace tarnwick::testing
