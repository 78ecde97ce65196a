/*
 * Tests pins mostly through the controller, with a fixture that supplies pictures, screens and a
 * save location and records toasts and performed actions. Pins open asynchronously, so `pinned` or
 * `runUntil` waits for the result before anything is checked. The frame arithmetic is also tested
 * without windows, and the library's picture source is tested directly, with and without saved
 * edits.
 */
#include "Tarnwick/Pin/tests/PinFixture.h"

#include "Tarnwick/Pin/PinFrames.h"
#include "Tarnwick/Pin/PinMenu.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/SharedUI/Feedback.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The capture is 400 x 300 and was taken at (100, 80). The pin has to lie exactly over that place,
// so that it seems to stay where the capture was made.
TEST_F(PinTest, APinCoversItsSourceAboveOtherWindows)
{
    const CaptureItem item = storedAt(400, 300, 100, 80);
    PinWindow* pin = pinned(item);
    ASSERT_TRUE(pin);
    EXPECT_TRUE(controller.hasPins());
    EXPECT_EQ(pin->panel().geometry(), QRect(100, 80, 400, 300));
    EXPECT_TRUE(pin->panel().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(pin->baseSize(), QSizeF(400, 300));
    EXPECT_FALSE(pin->isLocked());
}

TEST_F(PinTest, APictureOfScaleTwoIsShownInPointsAndOneOfHalfAtItsPixels)
{
    CapturedImage captured = capture(picture(400, 300), 2);
    // Without a source rectangle the pin cannot be laid over its origin, which brings the centring
    // into play.
    captured.sourceRect.reset();
    CaptureItem sharp = stored(captured);
    PinWindow* pin = pinned(sharp);
    ASSERT_TRUE(pin);
    // 400 x 300 pixels at scale 2 make 200 x 150 points. Centred at (640, 400), that frame starts
    // at (540, 325).
    EXPECT_EQ(pin->baseSize(), QSizeF(200, 150));
    // Without a source: centred on the visible frame.
    EXPECT_EQ(pin->panel().geometry(), QRect(540, 325, 200, 150));

    CaptureItem half = stored(capture(picture(120, 90), 0.5));
    half.sourceRect.reset();
    PinWindow* other = pinned(half);
    ASSERT_TRUE(other);
    // A scale below 1 counts as 1; dividing by 0.5 would have blown the picture up to 240 x 180.
    EXPECT_EQ(other->baseSize(), QSizeF(120, 90));
}

// Two screens side by side, the mouse on the right one. A picture 100 points larger than its
// source each way (a window with its shadow) opens inside the screen the capture was taken
// on, moved in from the edges it would reach past.
TEST_F(PinTest, APinOpensInsideTheScreenOfItsSource)
{
    screens = {QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
    struct Case {
        const char* where;
        std::optional<QRect> source;
        QRect expected;
    };
    // The frame is first centred on the source, then moved in. In the first case the source's
    // centre is (1130, 300), which puts the left edge at 930 and the right one at 1330. That is 50
    // past the screen's edge at 1280, so the frame starts at 880. In the last case the right
    // screen's centre (2240, 540) gives (2040, 390).
    const Case cases[] = {
        {"at the right edge of the left screen", QRect(980, 200, 300, 200), QRect(880, 150, 400, 300)},
        {"in the bottom-right corner of the right screen", QRect(2900, 880, 300, 200), QRect(2800, 780, 400, 300)},
        {"in the top-left corner of the left screen", QRect(0, 0, 300, 200), QRect(0, 0, 400, 300)},
        {"without a source: centred on the screen under the mouse", std::nullopt, QRect(2040, 390, 400, 300)},
    };
    for (const Case& c : cases) {
        CaptureItem item = storedAt(300, 200);
        if (c.source)
            item.sourceRect = GlobalRect{double(c.source->x()), double(c.source->y()), 300, 200};
        else
            item.sourceRect.reset();
        // Only the computed frame is asked for, so no window is opened and no window manager can
        // shift the result.
        const QRect frame = controller.frame(item, picture(400, 300));
        EXPECT_EQ(frame, c.expected) << c.where << ": got " << frame.x() << ", " << frame.y() << ", " << frame.width()
                                     << " x " << frame.height();
    }
}

TEST_F(PinTest, PinningAgainReplacesThePinAndKeepsItsLeftTopAndWidth)
{
    const CaptureItem item = storedAt(400, 300);
    PinWindow* first = pinned(item);
    ASSERT_TRUE(first);
    first->panel().move(150, 120);
    // The next picture has other proportions than the first. With the width of 400 kept, 200 x 400
    // pixels become a height of 800.
    pictures->queue.push_back(picture(200, 400));
    PinWindow* second = pinned(item);
    ASSERT_TRUE(second);
    // The same capture never has two pins: the second takes the place of the first.
    ASSERT_EQ(controller.pins().size(), 1);
    EXPECT_EQ(second->panel().geometry(), QRect(150, 120, 400, 800));
}

TEST_F(PinTest, APinSentToTheEditorComesBackToItsPlace)
{
    const CaptureItem item = storedAt(400, 300);
    PinWindow* pin = pinned(item);
    ASSERT_TRUE(pin);
    pin->panel().move(300, 200);
    // The window manager's answers to the first placement and to the move come in their own
    // time; a user's double-click comes long after them.
    QTest::qWait(200);
    ASSERT_TRUE(runUntil([&] { return pin->panel().geometry().topLeft() == QPoint(300, 200); }))
        << pin->panel().x() << "," << pin->panel().y();
    // A double-click hands the capture to the editor and closes the pin, but its place is
    // remembered for the next time.
    QTest::mouseDClick(&pin->content(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_FALSE(controller.hasPins());
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0], AppAction::editor(EditorCommand::open(item)));

    PinWindow* again = pinned(item);
    ASSERT_TRUE(again);
    EXPECT_TRUE(runUntil([&] { return again->panel().geometry() == QRect(300, 200, 400, 300); }))
        << again->panel().x() << "," << again->panel().y();

    // Closed with its button, it opens at the default place next time.
    again->panel().move(20, 30);
    // The close button, unlike the way to the editor, forgets the place, so the third pin opens
    // over its source at (100, 80) again instead of at (20, 30).
    again->content().closeButton().click();
    EXPECT_FALSE(controller.hasPins());
    PinWindow* third = pinned(item);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->panel().geometry(), QRect(100, 80, 400, 300));
}

TEST_F(PinTest, CloseAllAndUnlockAll)
{
    PinWindow* a = pinned(storedAt(200, 100, 10, 10));
    PinWindow* b = pinned(storedAt(200, 100, 300, 10));
    ASSERT_TRUE(a && b);
    QSignalSpy changes(&controller, &PinController::pinsChanged);

    // With nothing locked, unlocking all must pass silently; the toast count below starts from
    // zero because of it.
    controller.perform(PinCommand::unlockAll());
    EXPECT_FALSE(controller.hasLockedPins());
    EXPECT_TRUE(toasts.empty());

    b->setLocked(true);
    EXPECT_TRUE(controller.hasLockedPins());
    // The flag alone is not enough: the panel itself has to let clicks through.
    EXPECT_FALSE(b->panel().behaviour().clickable);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, QStringLiteral("Pin is click-through"));
    EXPECT_EQ(toasts[0].detail, QStringLiteral("Unlock it from the tray icon"));

    controller.perform(PinCommand::unlockAll());
    EXPECT_FALSE(controller.hasLockedPins());
    EXPECT_FALSE(a->isLocked());
    EXPECT_TRUE(b->panel().behaviour().clickable);
    EXPECT_EQ(toasts.size(), 1u) << "unlocking tells nothing";

    // Taken before closing, as the pin is no longer in the controller's list afterwards. The
    // pointer may be used only until the event loop runs again.
    const kestrin::FloatingPanel* panelA = &a->panel();
    controller.perform(PinCommand::closeAll());
    EXPECT_FALSE(controller.hasPins());
    // A lower bound, so additional change signals do not fail the test.
    EXPECT_GE(changes.count(), 4);
    // The windows go once the event loop turns; until then they are hidden.
    EXPECT_FALSE(panelA->isVisible());
}

TEST_F(PinTest, LockingWithoutATrayIconSaysHowToUnlock)
{
    // Changed before locking, because setLocked() reads the setting at that moment to pick its
    // message.
    settings.changeGeneral([](GeneralSettings& g) { g.showMenuBarIcon = false; });
    PinWindow* pin = pinned(storedAt(200, 100));
    ASSERT_TRUE(pin);
    pin->setLocked(true);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].detail, QStringLiteral("Open the app again to unlock it"));
}

TEST_F(PinTest, PinLastWithoutCapturesAndRecordingsOpenNothing)
{
    // Nothing has been stored yet, so there is no last capture to pin.
    controller.perform(PinCommand::pinLast());
    CaptureItem recording = storedAt(200, 100);
    // Marks only this copy of the item as a recording; the stored one can still be pinned further
    // down.
    recording.record.mode = CaptureRecord::recordingMode;
    controller.pin(recording);
    // An absence cannot be waited for, so the event loop gets some time in which a pin could
    // wrongly appear.
    spin(100);
    EXPECT_FALSE(controller.hasPins());
    // The recording is turned away before its picture is even asked for.
    EXPECT_EQ(pictures->asked, 0);

    const CaptureItem last = *library.lastItem();
    controller.perform(PinCommand::pinLast());
    EXPECT_TRUE(runUntil([&] { return controller.hasPins(); }));
    EXPECT_EQ(controller.pins().back()->item().id(), last.id());
}

TEST_F(PinTest, APictureThatCannotBeDrawnOpensNoPinAndSaysSo)
{
    // Has to be in place before the failure, to catch the line that it logs.
    CapturedLog log;
    // An empty picture stands for one that could not be decoded or whose edits could not be drawn.
    pictures->queue.push_back(std::nullopt);
    controller.pin(storedAt(200, 100));
    ASSERT_TRUE(runUntil([&] { return !toasts.empty(); }));
    EXPECT_FALSE(controller.hasPins());
    EXPECT_EQ(toasts[0].title, QStringLiteral("Could not pin the screenshot"));
    EXPECT_EQ(toasts[0].detail, QStringLiteral("Its picture could not be read."));
    EXPECT_EQ(toasts[0].symbol, Feedback::warningSymbol);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("[pin] Pin failed")))
        << log.lines().join('\n').toStdString();
}

// Until the application has an editor, a pin offers no way to it, and a double-click
// leaves the pin where it is.
TEST_F(PinTest, WithoutAnEditorAnnotateIsOffAndADoubleClickKeepsThePin)
{
    // Set before pinning, since the window reads whether it can be edited only once, when it is
    // constructed.
    controller.setCanPerform([](const AppAction& action) { return action.kind() != AppAction::Kind::editor; });
    PinWindow* pin = pinned(storedAt(400, 300));
    ASSERT_TRUE(pin);
    EXPECT_FALSE(pin->content().editButton().isEnabled());
    std::unique_ptr<QMenu> menu = pin->pinMenu();
    const QList<QAction*> entries = menu->actions();
    // Found by its title, so that the test does not depend on the order of the entries.
    const auto annotate = std::find_if(entries.begin(), entries.end(),
                                       [](QAction* a) { return a->text() == QStringLiteral("Annotate"); });
    ASSERT_NE(annotate, entries.end());
    EXPECT_FALSE((*annotate)->isEnabled());

    QTest::mouseDClick(&pin->content(), Qt::LeftButton, {}, QPoint(200, 150));
    // Comparing the whole list shows that the very same window is still there, not one opened
    // anew.
    EXPECT_EQ(controller.pins(), QList<PinWindow*>{pin});
    EXPECT_TRUE(performed.empty());

    // Without a predicate the editor counts as available. The check needs a new pin, as the button
    // of the first one is not updated.
    controller.setCanPerform({});
    PinWindow* editable = pinned(storedAt(200, 100));
    ASSERT_TRUE(editable);
    EXPECT_TRUE(editable->content().editButton().isEnabled());
}

TEST_F(PinTest, ThePinShowsTheStoredPicture)
{
    const CaptureItem item = storedAt(64, 48);
    PinWindow* pin = pinned(item);
    ASSERT_TRUE(pin);
    const QImage stored = *ImageDecoder::load(item.historyURL.toLocalFile());
    // Images of different formats do not compare equal even when they look the same, so both are
    // converted to one format first.
    EXPECT_EQ(pin->image().convertToFormat(QImage::Format_ARGB32), stored.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(PinTest, TheLibraryPictureOfACaptureWithoutEditsIsThePictureItself)
{
    const CaptureItem item = storedAt(64, 48);
    // The real picture source on the test's library, in place of the one that the fixture gives to
    // the controller.
    LibraryPinPictures live(library);
    const std::optional<QImage> drawn = await(live.picture(item));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->convertToFormat(QImage::Format_ARGB32),
              ImageDecoder::load(item.historyURL.toLocalFile())->convertToFormat(QImage::Format_ARGB32));
}

TEST_F(PinTest, TheMenuHasItsEntriesAndChecksTheOpacityInUse)
{
    PinWindow* pin = pinned(storedAt(200, 100));
    ASSERT_TRUE(pin);
    // Close to 75 % but not close enough to count as that level, so no entry may be checked.
    pin->setOpacity(0.74);
    std::unique_ptr<QMenu> menu = pin->pinMenu();
    QStringList titles;
    QMenu* opacity = nullptr;
    for (QAction* action : menu->actions()) {
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->menu())
            opacity = action->menu();
    }
    // "Copy Text" is missing from the list because text selection is off.
    EXPECT_EQ(titles, (QStringList{"Copy", "Save As…", "Annotate", "-", "Opacity", "Select Text", "Click Through (Lock)",
                                   "-", "Close", "Close All Pins"}));
    ASSERT_TRUE(opacity);
    QStringList levels;
    for (QAction* action : opacity->actions()) {
        levels.append(action->text());
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
    EXPECT_EQ(levels, (QStringList{"100 %", "75 %", "50 %", "25 %"}));

    pin->setOpacity(0.75);
    // The check marks are set while the menu is built, hence a new one. The assignment destroys
    // the first menu together with its submenu, so `opacity` must not be used from here on.
    menu = pin->pinMenu();
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            for (QAction* level : action->menu()->actions())
                EXPECT_EQ(level->isChecked(), level->text() == QStringLiteral("75 %"));
        }
    }
    // Choosing 50 % sets it.
    for (QAction* action : menu->actions()) {
        // Index 2 is the third level in the order 100, 75, 50, 25.
        if (action->menu())
            action->menu()->actions().at(2)->trigger();
    }
    // The opacity read back from the window may be slightly rounded.
    EXPECT_NEAR(pin->panel().windowOpacity(), 0.5, 0.01);
}

TEST_F(PinTest, TheMenuLocksClosesAndClosesAll)
{
    PinWindow* a = pinned(storedAt(200, 100, 10, 10));
    PinWindow* b = pinned(storedAt(200, 100, 300, 10));
    ASSERT_TRUE(a && b);
    const auto choose = [](PinWindow& pin, const QString& title) {
        // Built anew for every choice, as a user would open it. The local pointer keeps the menu
        // alive through the loop, even when the triggered entry closes its pin.
        std::unique_ptr<QMenu> menu = pin.pinMenu();
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };
    choose(*a, QStringLiteral("Click Through (Lock)"));
    EXPECT_TRUE(a->isLocked());
    choose(*b, QStringLiteral("Close"));
    // Closing one pin leaves the other open, although that one is locked.
    EXPECT_EQ(controller.pins(), QList<PinWindow*>{a});
    choose(*a, QStringLiteral("Close All Pins"));
    EXPECT_FALSE(controller.hasPins());
}

TEST_F(PinTest, CopyAndSaveAsWriteThePicture)
{
    CapturedLog log;
    PinWindow* pin = pinned(storedAt(120, 80));
    ASSERT_TRUE(pin);
    pin->copy();
    // copy() only starts its task. The picture can reach the pasteboard finished or as a pending
    // entry, and either ends the wait.
    ASSERT_TRUE(runUntil([&] { return !pasteboard.images.empty() || !pasteboard.pending.empty(); }));
    const QByteArray png = pasteboard.images.empty() ? pasteboard.pendingBytes().front() : pasteboard.images.front();
    EXPECT_EQ(ImageDecoder::decode(png)->image.size(), QSize(120, 80));

    saveTo = home() + QStringLiteral("/pinned.png");
    pin->saveAs();
    ASSERT_TRUE(runUntil([&] { return QFile::exists(*saveTo); })) << suggested.first.toStdString() << " " << QDir(home()).entryList().join(",").toStdString() << log.lines().join(QLatin1Char('\n')).toStdString();
    // The dialog was offered the library's name for the capture and the folder from the settings.
    EXPECT_EQ(suggested.first, library.suggestedFileName(pin->item()));
    EXPECT_EQ(suggested.second, settings.saveFolder());
    EXPECT_EQ(ImageDecoder::load(*saveTo)->size(), QSize(120, 80));
}

// X11 windows cannot be larger than 32,767 pixels on a side: a tall scrolling capture opens
// within the screen and zooms no taller than that.
TEST_F(PinTest, TallPicturesStayWithinWhatTheScreenAndX11Hold)
{
    CaptureItem tall = storedAt(80, 40);
    // The pin gets this picture instead of the small stored one, so no file of that size has to be
    // written.
    pictures->queue.push_back(picture(800, 40000));
    PinWindow* pin = pinned(tall);
    ASSERT_TRUE(pin);
    const QRect first = pin->panel().geometry();
    // However tall the picture is, the pin opens no taller than the screen.
    EXPECT_LE(first.height(), 800);
    // Forty steps of 1.25 would enlarge the frame more than seven thousand times if nothing held
    // it back.
    for (int i = 0; i < 40; ++i)
        pin->pinZoom(1.25);
    // One more step computed without the window, so the limit is shown to come from the arithmetic
    // and not from the panel's maximum size.
    const QRectF frame = PinFrames::zoomed(pin->panel().geometry(), 1.25, pin->baseSize());
    EXPECT_LE(frame.height(), PinFrames::maxWindowSide);
    EXPECT_LE(pin->panel().geometry().height(), int(PinFrames::maxWindowSide));
    // The base size is itself 40,000 tall, so resetting has to clamp it too.
    pin->pinResetSize();
    EXPECT_LE(pin->panel().geometry().height(), int(PinFrames::maxWindowSide));
}

TEST(PinFrames, ZoomKeepsTheWidthWithinItsBounds)
{
    const QSizeF base(400, 300);
    struct Case {
        double width;
        double factor;
        double expected;
    };
    // Unbounded, the four widths would be 32, 8750, 500 and 36: the first and last are raised to
    // 40, the second is cut to 8000, and the third passes unchanged.
    for (const Case& c : {Case{40, 0.8, 40}, Case{7000, 1.25, 8000}, Case{400, 1.25, 500}, Case{45, 0.8, 40}}) {
        const QRectF frame = PinFrames::zoomed(QRectF(100, 100, c.width, c.width * 0.75), c.factor, base);
        EXPECT_NEAR(frame.width(), c.expected, 1e-9) << c.width << " x " << c.factor;
        EXPECT_NEAR(frame.height(), c.expected * 0.75, 1e-9);
    }
    // Five times Ctrl+plus from 400 points wide.
    QRectF frame(0, 0, 400, 300);
    for (int i = 0; i < 5; ++i)
        frame = PinFrames::zoomed(frame, 1.25, base);
    // 400 times 1.25 to the fifth power. The fractions must survive each step; rounding in between
    // would miss this value.
    EXPECT_NEAR(frame.width(), 1220.703125, 1e-6);
    // The centre stays.
    EXPECT_EQ(PinFrames::zoomed(QRectF(100, 100, 400, 300), 2, base).center(), QPointF(300, 250));
}

TEST(PinFrames, SidesAreClampedForX11)
{
    // Both sides shrink by the same factor, so the proportions stay: 800 x 40000 becomes about 655
    // x 32767. A size within the limit is returned as it is.
    EXPECT_EQ(PinFrames::clamped(QSizeF(800, 40000)), QSizeF(800 * 32767.0 / 40000, 32767));
    EXPECT_EQ(PinFrames::clamped(QSizeF(50000, 100)), QSizeF(32767, 100 * 32767.0 / 50000));
    EXPECT_EQ(PinFrames::clamped(QSizeF(300, 200)), QSizeF(300, 200));
}

} // namespace

namespace {

TEST_F(PinTest, TheLibraryPictureOfACaptureShowsItsEdits)
{
    const CaptureItem item = storedAt(200, 100);
    // The rectangle covers x from 20 to 120 and y from 20 to 70. The pixel (60, 45) checked below
    // lies inside it, (180, 90) well outside.
    Annotation mark{QUuid::createUuid(), Shape::Rectangle{Rect(20, 20, 100, 50), true}, rgba::palette[0], 4};
    AnnotationDocument document(Size{200, 100}, std::nullopt, {mark});
    // A returned value would be an error, so false means saved. The edits have to be stored before
    // the picture is asked for, as picture() loads them from the library.
    ASSERT_FALSE(library.saveProjectNow(document.projectData().value(), item));
    LibraryPinPictures live(library);
    const std::optional<QImage> drawn = await(live.picture(item));
    ASSERT_TRUE(drawn);
    const QImage stored = *ImageDecoder::load(item.historyURL.toLocalFile());
    // Drawing the edits in must not change the size of the picture.
    EXPECT_EQ(drawn->size(), stored.size());
    EXPECT_NE(drawn->pixelColor(60, 45), stored.pixelColor(60, 45)) << "the mark is drawn in";
    EXPECT_EQ(drawn->pixelColor(180, 90), stored.pixelColor(180, 90)) << "and nothing else";
}

} // namespace

namespace {

// A capture pinned right after it was taken is drawn from the picture in memory: its file is
// not read again.
TEST_F(PinTest, TheLibraryPictureOfACaptureJustTakenComesFromMemory)
{
    const CaptureItem item = storedAt(200, 100);
    Annotation mark{QUuid::createUuid(), Shape::Rectangle{Rect(20, 20, 100, 50), true}, rgba::palette[0], 4};
    AnnotationDocument document(Size{200, 100}, std::nullopt, {mark});
    ASSERT_FALSE(library.saveProjectNow(document.projectData().value(), item));
    // Decoded before the file is emptied, since the comparison below still needs the original
    // pixels.
    const QImage stored = *ImageDecoder::load(item.historyURL.toLocalFile());
    QFile file(item.historyURL.toLocalFile());
    // Truncating leaves an empty file that no decoder can read, so a picture can only come from
    // memory.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();

    LibraryPinPictures live(library);
    const std::optional<QImage> drawn = await(live.picture(item));
    // A picture source that went back to the file would already fail here.
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), stored.size());
    EXPECT_NE(drawn->pixelColor(60, 45), stored.pixelColor(60, 45)) << "the mark is drawn in";
    EXPECT_EQ(drawn->pixelColor(180, 90), stored.pixelColor(180, 90)) << "and nothing else";
}

} // namespace
