/*
 * Takes a ThumbnailCard through its life: sliding in, counting down, being held open by a menu,
 * leaving, and swapping its item and picture. The CardTest fixture builds each card at 220 by 146
 * and gives it a ManualSleeper, so countdowns end when a test wakes them, while slides and fades
 * run in real time and are waited for. SizeLog watches the panel's resize events and must be
 * attached before the card is presented. Googletest builds a new fixture for each test, so the
 * clock and the counter need clearing only inside a test that loops.
 */
#include "Tarnwick/QuickAccess/ThumbnailCard.h"

#include "Tarnwick/QuickAccess/ThumbnailView.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "tests/support/ManualSleeper.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace tarnwick::testing {
namespace {

CaptureItem capturedPicture()
{
    // A new id for each call keeps two cards from sharing one identity; a test that needs a
    // recording changes the mode afterwards.
    CaptureItem item;
    item.record.id = QUuid::createUuid();
    return item;
}

// Every size the widget takes, as its resize events report them.
class SizeLog : public QObject {
public:
    // Qt drops the filter when either object is destroyed, so the log may go before the widget or
    // after it.
    explicit SizeLog(QWidget* widget) { widget->installEventFilter(this); }
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent*>(event)->size());
        // False passes the event on, so the widget still handles its own resize.
        return false;
    }
};

class CardTest : public ::testing::Test {
protected:
    // The card starts without a picture. Tests keep it in a local variable, so it is gone before
    // the fixture's clock is.
    std::unique_ptr<ThumbnailCard> make(const CaptureItem& item = capturedPicture())
    {
        return std::make_unique<ThumbnailCard>(item, std::nullopt, Size{220, 146}, clock);
    }
    // The countdown's sleeps run out; their sleepers resume on the next turn.
    void timePasses()
    {
        clock.wake();
        // The wait runs the event loop, where the woken sleepers carry on; without it the checks
        // would come too early.
        QTest::qWait(20);
    }

    ManualSleeper clock;
    int fired = 0;
};

TEST_F(CardTest, ACardSlidesIntoEachCornerFromItsSide)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QuickAccessSettings::Corner corner;
        double x;
        int startShift;
    };
    // The shift is the card's width plus 40, so 220 + 40 = 260, negative on the left and positive
    // on the right.
    for (const Case& c : {Case{QuickAccessSettings::Corner::bottomLeft, 16, -260},
                          Case{QuickAccessSettings::Corner::bottomRight, screen.width() - 16.0 - 220, 260}}) {
        auto card = make();
        const SizeLog resized(card->panel());
        const GlobalRect target(c.x, screen.height() - 16 - 146, 220, 146);
        card->present(target, c.corner);
        EXPECT_TRUE(card->panel()->isVisible());
        // The slide may already have moved a little, hence the tolerance: on the left 16 - 260 =
        // -244, and -304 to -184 passes.
        EXPECT_NEAR(card->panel()->x(), c.x + c.startShift, 60) << "starts off its side";
        // The slide takes moveMilliseconds; the window manager places its last step in its own time.
        const QRect placed(int(c.x), screen.height() - 16 - 146, 220, 146);
        QElapsedTimer timer;
        timer.start();
        // Place and opacity are both polled, so the loop ends as soon as the slide is done; if
        // time runs out, the checks below fail.
        while ((card->panel()->geometry() != placed || card->panel()->windowOpacity() < 1.0)
               && timer.elapsed() < ThumbnailCard::moveMilliseconds + 3000)
            QTest::qWait(20);
        EXPECT_EQ(card->panel()->geometry(), placed);
        EXPECT_DOUBLE_EQ(card->panel()->windowOpacity(), 1.0);
        EXPECT_EQ(card->frame(), target);
        // A slide moves the card and never resizes it: a step that left the window a pixel
        // narrower could stay so on the server once the slide ended.
        EXPECT_TRUE(std::all_of(resized.sizes.begin(), resized.sizes.end(), [](QSize size) { return size == QSize(220, 146); }))
            << QDebug::toString(resized.sizes).toStdString();
    }
}

TEST_F(CardTest, DismissSlidesAWidthAndFortyOrFadesInPlace)
{
    for (const std::optional<bool> left : {std::optional(true), std::optional(false), std::optional<bool>()}) {
        auto card = make();
        card->present(GlobalRect(300, 300, 220, 146), QuickAccessSettings::Corner::bottomLeft);
        card->dismiss(left);
        const double dx = left ? (*left ? -260 : 260) : 0;
        // Checked before any waiting: frame() gives the end of the slide at once. To the left that
        // is 300 - 260 = 40, to the right 560, and with no side it stays 300.
        EXPECT_EQ(card->frame(), GlobalRect(300 + dx, 300, 220, 146));
        QTest::qWait(ThumbnailCard::dismissMilliseconds + 150);
        EXPECT_FALSE(card->panel()->isVisible());
    }
}

TEST_F(CardTest, TheCountdownFiresOnceAfterTheFullTimeUnlessCancelled)
{
    struct Case {
        qint64 seconds;
        bool withCallback;
        bool counts;
    };
    // Zero or negative seconds never count, nor does a countdown without a callback; only the last
    // case asks the clock for a sleep.
    for (const Case& c : {Case{0, true, false}, Case{-5, true, false}, Case{10, false, false}, Case{1, true, true}}) {
        // The clock outlives each card of the loop, so requests from the case before must be
        // cleared.
        clock.requested.clear();
        fired = 0;
        auto card = make();
        card->setAutoClose(c.seconds, c.withCallback ? std::function<void()>([this] { ++fired; }) : nullptr);
        card->scheduleClose();
        timePasses();
        EXPECT_EQ(fired, c.counts ? 1 : 0) << c.seconds;
        EXPECT_EQ(clock.requested.size(), c.counts ? 1u : 0u) << c.seconds;
    }

    // Hover at second 9 cancels; the leave restarts the full ten seconds.
    clock.requested.clear();
    fired = 0;
    auto card = make();
    card->setAutoClose(10, [this] { ++fired; });
    card->scheduleClose();
    card->cancelClose();
    timePasses();
    EXPECT_EQ(fired, 0);
    card->scheduleClose();
    timePasses();
    EXPECT_EQ(fired, 1);
    // Two requests of ten seconds show that a cancelled countdown keeps no remainder: the second
    // starts from the full time.
    EXPECT_EQ(clock.requested, (std::vector<std::chrono::milliseconds>{10s, 10s}));
}

TEST_F(CardTest, AnOpenMenuHoldsTheCardAndItsClosingRestartsTheCountdown)
{
    auto card = make();
    card->setAutoClose(10, [this] { ++fired; });
    card->scheduleClose();
    QMenu menu;
    // The hold begins with this call, before the menu is on screen, and cancels the countdown
    // already running.
    card->holdOpen(menu);
    EXPECT_TRUE(card->isMenuOpen());
    timePasses();
    EXPECT_EQ(fired, 0) << "held while the menu is open";
    // popup() returns at once, so the waits give the menu time to open, and then its closing time
    // to reach the card.
    menu.popup(QPoint(100, 100));
    QTest::qWait(50);
    menu.hide();
    QTest::qWait(20);
    EXPECT_FALSE(card->isMenuOpen());
    EXPECT_TRUE(card->isCounting());
    timePasses();
    EXPECT_EQ(fired, 1);
}

// A card holds its picture, and its view the pixmap, only as large as the card shows them:
// the delivery's 800-pixel thumbnail is not kept for as long as the card is up or remembered.
TEST_F(CardTest, ACardKeepsItsPictureAtTheSizeItShowsIt)
{
    const double ratio = std::max(1.0, qGuiApp->devicePixelRatio());
    const QSize card(220, 146);
    struct Case {
        QSize given;
        QSize kept;  // at a pixel ratio of 1
    };
    // The picture is fitted into 220 by 146 with its shape kept: 800 by 450 is bound by the width,
    // 450 * 220 / 800 = 123; 400 by 800 by the height, 400 * 146 / 800 = 73. 120 by 80 already
    // fits and is not enlarged.
    for (const Case& c : {Case{{800, 450}, {220, 123}}, Case{{400, 800}, {73, 146}}, Case{{120, 80}, {120, 80}}}) {
        QImage given(c.given, QImage::Format_ARGB32_Premultiplied);
        given.fill(Qt::darkCyan);
        // A shrunk picture is kept in device pixels, 440 by 246 at a ratio of 2; one that fits
        // stays as given at any ratio.
        const QSize expected = c.kept == c.given ? c.given : c.kept * ratio;
        const auto made = std::make_unique<ThumbnailCard>(capturedPicture(), given, Size{220, 146}, clock);
        ASSERT_TRUE(made->thumbnail());
        EXPECT_EQ(made->thumbnail()->size(), expected) << c.given.width() << "x" << c.given.height();
        EXPECT_EQ(made->view()->image().size(), expected);
        // The middle pixel shows that scaling kept the content and not just the size.
        EXPECT_EQ(made->thumbnail()->pixel(expected.width() / 2, expected.height() / 2), QColor(Qt::darkCyan).rgb());

        auto replaced = make();
        replaced->replace(replaced->item(), given);
        ASSERT_TRUE(replaced->thumbnail());
        EXPECT_EQ(replaced->thumbnail()->size(), expected);
        EXPECT_EQ(replaced->view()->image().size(), expected);
    }
    EXPECT_LE(ThumbnailCard::pictureFor(QImage(1600, 900, QImage::Format_RGB32), card)->width(), qRound(220 * ratio));
}

TEST_F(CardTest, UpdateKeepsAShareFileAndReplaceDropsIt)
{
    auto card = make();
    const QUrl shared = QUrl::fromLocalFile(QStringLiteral("/shared/a.png"));
    card->setShareFile(shared);
    CaptureItem changed = card->item();
    // The item has no saved file yet, so the update has nothing to put in place of the share file.
    card->update(changed);
    EXPECT_EQ(card->shareFile(), shared);
    QImage flipped(10, 10, QImage::Format_ARGB32);
    card->replace(changed, flipped);
    // The share file was made from the old picture, so a new picture must not go out under it.
    EXPECT_EQ(card->shareFile(), std::nullopt);
    EXPECT_EQ(card->view()->image().size(), QSize(10, 10));

    changed.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/a.png")));
    card->update(changed);
    // Once the item is saved, its saved file is the one to share.
    EXPECT_EQ(card->shareFile(), changed.savedURL());
    EXPECT_TRUE(card->view()->isSaved());

    CaptureItem recording = capturedPicture();
    recording.record.mode = CaptureRecord::recordingMode;
    auto movie = make(recording);
    EXPECT_TRUE(movie->view()->isRecording());
    EXPECT_EQ(movie->view()->badge()->text(), QStringLiteral("▶ 0:00")) << "no duration reads as 0";
}

} // namespace
} // namespace tarnwick::testing
