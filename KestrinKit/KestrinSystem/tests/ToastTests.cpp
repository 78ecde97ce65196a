/*
 * Checks how long a toast lives, how its view is laid out and how it comes and goes on a real
 * display. Toast::show takes its sleeper as an argument, so the tests decide when a life is over:
 * the toast asks a ManualSleeper for a duration, and wake() ends that wait at once. The rest of
 * the ending runs through the event loop, hence the runUntil calls after a wake. Toast::current()
 * is state shared between tests, and the fixture waits for it to empty after each of its tests.
 */
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/ToastView.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

// The announcement of each toast is seen from outside, in PanelsOnPrivateDesktopTests.

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

using brackwen::testing::runUntil;

QIcon disc()
{
    QPixmap image(40, 40);
    image.fill(Qt::black);
    return QIcon(image);
}

// Each test ends with no toast on screen and no life task left waiting.
class ToastTest : public ::testing::Test {
protected:
    // The sleepers come first: a toast leaves when its wait ends, so without the wake the final
    // wait for current() would have nothing to end it. Both are drained while the members still
    // exist.
    void TearDown() override
    {
        for (ManualSleeper* clock : {&m_clock, &m_second}) {
            clock->wake();
            runUntil([clock] { return clock->waiting() == 0; });
        }
        runUntil([] { return !Toast::current(); });
    }

    ManualSleeper m_clock;
    ManualSleeper m_second;
};

} // namespace

TEST(ToastLife, GrowsWithTheDetailUpToSevenSeconds)
{
    struct Case {
        QString detail;
        std::chrono::milliseconds life;
    };
    // The values fit 2200 ms plus 35 ms a character, held to 7000: 40 characters give 2200 + 1400
    // = 3600, 137 give 6995, and 138 would give 7030. The last row counts as two characters, so
    // 2270.
    const Case cases[] = {
        {QString(), 2200ms},
        {QString(40, QLatin1Char('x')), 3600ms},
        {QString(137, QLatin1Char('x')), 6995ms},
        {QString(138, QLatin1Char('x')), 7000ms},
        {QString(200, QLatin1Char('x')), 7000ms},
        // A letter with its accent and a toned emoji are one character each.
        {QStringLiteral("e\u0301") + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 2270ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Toast::life(c.detail), c.life) << c.detail.toStdString();
}

TEST(ToastView, TintsWarningsOrangeAndEverythingElseGreen)
{
    const QColor orange(255, 149, 0);
    const QColor green(52, 199, 89);
    for (const char* symbol : {"exclamationmark.triangle.fill", "mic.slash.fill", "hand.raised.fill", "xmark.circle"})
        EXPECT_EQ(ToastView::tint(QString::fromLatin1(symbol)), orange) << symbol;
    for (const char* symbol : {"checkmark.circle.fill", "info.circle.fill", "photo", ""})
        EXPECT_EQ(ToastView::tint(QString::fromLatin1(symbol)), green) << symbol;
}

TEST(ToastView, OneLineIsACapsuleAndALongDetailWrapsToFourLines)
{
    const auto plain = ToastView::make(QStringLiteral("Copied"), QString(), QStringLiteral("checkmark.circle.fill"),
                                       disc(), false);
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("toastDetail")), nullptr) << "no detail, no second line";
    EXPECT_LE(plain->height(), 36);
    // Half the height makes the ends full semicircles.
    EXPECT_DOUBLE_EQ(plain->cornerRadius(), plain->height() * 0.5);

    // Repeated so that the text overflows four lines and the cut at the end shows.
    const QString words = QStringLiteral("The file could not be written because the disk is full. ").repeated(8);
    const auto tall = ToastView::make(QStringLiteral("Save failed"), words, QStringLiteral("xmark"), disc(), false);
    const auto* detail = tall->findChild<QLabel*>(QStringLiteral("toastDetail"));
    ASSERT_NE(detail, nullptr);
    const QStringList lines = detail->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << "the rest is cut off: " << lines.last().toStdString();
    // The width is taken with the view's own font, and the last line is measured with its
    // ellipsis.
    for (const QString& line : lines)
        EXPECT_LE(QFontMetrics(ToastView::detailFont()).horizontalAdvance(line), ToastView::detailWidth);
    EXPECT_GT(tall->height(), 36);
    EXPECT_DOUBLE_EQ(tall->cornerRadius(), 18);

    EXPECT_EQ(ToastView::wrapped(QStringLiteral("short"), ToastView::detailFont()), QStringList{QStringLiteral("short")});
}

TEST_F(ToastTest, EndsAfterItsLifeWithoutFadingWhereNoCompositorRuns)
{
    Toast::show(QStringLiteral("Saved"), QString(40, QLatin1Char('x')), QStringLiteral("checkmark.circle.fill"), disc(),
                m_clock);
    const auto toast = Toast::current();
    ASSERT_TRUE(toast);
    FloatingPanel& panel = toast->panel();
    // Stops here if a compositor runs, as the opacity and the ending checked below are those of a
    // display without one.
    ASSERT_FALSE(panel.isTranslucent()) << "the shared test display runs no compositor";
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowOpacity(), 1.0) << "appears without fading";
    ASSERT_EQ(m_clock.requested, std::vector{3600ms});

    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.isVisible()) << "still there until its life is over";
    m_clock.wake();
    runUntil([] { return !Toast::current(); });
    EXPECT_FALSE(Toast::current());
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ToastTest, ANewToastReplacesTheShownOneAtOnce)
{
    // Each toast gets its own sleeper, so the first life can end while the second is still
    // waiting.
    Toast::show(QStringLiteral("First"), QString(), QStringLiteral("photo"), disc(), m_clock);
    const auto first = Toast::current();
    Toast::show(QStringLiteral("Second"), QString(), QStringLiteral("photo"), disc(), m_second);
    const auto second = Toast::current();
    ASSERT_NE(first, second);
    EXPECT_FALSE(first->panel().isVisible()) << "the first goes without fading";
    EXPECT_TRUE(second->panel().isVisible());

    // Lets any wait of the replaced toast run out; its end must not take down whatever is current
    // by then.
    m_clock.wake();
    runUntil([this] { return m_clock.waiting() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(Toast::current(), second) << "the first toast's life ending changes nothing";
    EXPECT_TRUE(second->panel().isVisible());

    m_second.wake();
    runUntil([] { return !Toast::current(); });
    EXPECT_FALSE(second->panel().isVisible());
}

TEST_F(ToastTest, SitsAtTheBottomCentreOfTheScreenUnderTheMouse)
{
    Toast::show(QStringLiteral("Copied"), QStringLiteral("to the clipboard"), QStringLiteral("checkmark.circle.fill"),
                disc(), m_clock);
    const QWidget& panel = Toast::current()->panel();
    const QRect visible = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    const QRect frame = panel.geometry();
    // One pixel of play, as halves of odd widths round.
    EXPECT_NEAR(frame.center().x(), visible.center().x(), 1);
    // Written as y plus height because QRect::bottom() is one less than that.
    EXPECT_EQ(frame.y() + frame.height(), visible.y() + visible.height() - Toast::distanceFromBottom);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput)) << "clicks pass through";
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The level belongs to FloatingPanel, and panel is held as a plain QWidget.
    EXPECT_EQ(static_cast<const FloatingPanel&>(panel).level(), WindowLevel::status);
}
