#include "Tarnwick/Platform/X11/OwnWindowsAside.h"

#include "AwaitTask.h"
#include "PatternWidget.h"
#include "ScreenPattern.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "Tarnwick/Platform/X11/ImageGrabber.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/X11/XcbPixels.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

BRACKWEN_READS_THE_SCREEN("OwnWindowsAsideTest.AfterTheAnswerTheScreenShowsWhatThePanelsCoveredAndTheyComeBackAfter");
BRACKWEN_READS_THE_SCREEN("OwnWindowsAsideTest.APanelOverTheBareDesktopIsSetAsideWithoutWaitingForRepaints");
BRACKWEN_READS_THE_SCREEN("OwnWindowsAsideTest.AShapedPanelIsWaitedForOnlyWhereItStood");

namespace {

constexpr QRgb magenta = 0xffff00ff;

class SolidView : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(magenta)); }
};

// The page below repaints on this very thread, which a busy machine may hold up for longer than
// the application waits: the tests wait for the repaint itself.
constexpr std::chrono::seconds repaintLimit{30};

int magentaPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) | 0xff000000) == magenta;
    }
    return count;
}

// The page the panels stand over, shown on the screen.
bool showPage(PatternWidget& page)
{
    page.setWindowTitle(QStringLiteral("Page"));
    page.setGeometry(200, 200, 400, 300);
    page.show();
    return QTest::qWaitForWindowExposed(&page);
}

} // namespace

TEST(OwnWindowsAsideTest, AfterTheAnswerTheScreenShowsWhatThePanelsCoveredAndTheyComeBackAfter)
{
    XcbConnection x;
    ASSERT_TRUE(x.screen()) << "needs an X server: run under scripts/test-desktop";
    PatternWidget page;
    ASSERT_TRUE(showPage(page));
    const QPoint client = page.mapToGlobal(QPoint(0, 0));
    const QRect under(client + QPoint(60, 50), QSize(200, 150));

    // A pin-like and a card-like panel over the page, one over the other.
    kestrin::FloatingPanel pin(under, kestrin::WindowLevel::status, {.focusable = false, .clickable = true});
    pin.setContent(new SolidView);
    pin.orderFront();
    kestrin::FloatingPanel card(under.translated(80, 60), kestrin::WindowLevel::status, {.clickable = true});
    card.setContent(new SolidView);
    card.orderFront();
    // One that belongs to the capture stays.
    kestrin::FloatingPanel bar(QRect(client + QPoint(0, 320), QSize(120, 30)), kestrin::WindowLevel::status, {});
    bar.setContent(new SolidView);
    bar.setPartOfCapture(true);
    bar.orderFront();

    ImageGrabber grabber(x);
    const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
    ASSERT_TRUE(format);
    const QRect watched = under.united(card.geometry());
    const auto grab = [&](const QRect& rect) {
        auto grabbed = grabber.grab(x.root(), rect, *format);
        return grabbed ? std::move(grabbed).value() : QImage();
    };
    ASSERT_TRUE(runUntil([&] { return magentaPixels(grab(watched)) == 200 * 150 * 2 - 120 * 90; }))
        << "the panels are not on screen";

    const QList<DisplayInfo> displays = LiveDisplayProvider(x).displays();
    ASSERT_FALSE(displays.isEmpty());
    auto aside = awaitTask(OwnWindowsAside::setAside(x, {displays.first().frame}, repaintLimit));
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->panels(), (QList<kestrin::FloatingPanel*>{&pin, &card}));
    // At once, with no waiting of the caller's own: the page as its client draws it.
    const QImage shown = grab(watched);
    EXPECT_EQ(magentaPixels(shown), 0);
    EXPECT_EQ(firstDifference(patternImage(watched.size(), watched.topLeft() - client), shown), std::string());
    EXPECT_TRUE(bar.isVisible());

    aside.reset();
    EXPECT_TRUE(pin.isVisible());
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(runUntil([&] { return magentaPixels(grab(watched)) == 200 * 150 * 2 - 120 * 90; }))
        << "the panels came back where they were";
}

// Where nothing but the root lies below a panel, the server paints the root's background as
// the panel goes and reports no damage for it: that area is drawn at once, not waited for
// until the time runs out.
TEST(OwnWindowsAsideTest, APanelOverTheBareDesktopIsSetAsideWithoutWaitingForRepaints)
{
    XcbConnection x;
    ASSERT_TRUE(x.screen()) << "needs an X server: run under scripts/test-desktop";
    const QRect over(QPoint(x.screen()->width_in_pixels / 2 - 100, x.screen()->height_in_pixels / 2 - 75), QSize(200, 150));
    kestrin::FloatingPanel card(over, kestrin::WindowLevel::status, {.clickable = true});
    card.setContent(new SolidView);
    card.orderFront();
    ImageGrabber grabber(x);
    const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
    ASSERT_TRUE(format);
    const auto magentaOnScreen = [&] {
        auto grabbed = grabber.grab(x.root(), card.geometry(), *format);
        return grabbed ? magentaPixels(grabbed.value()) : -1;
    };
    ASSERT_TRUE(runUntil([&] { return magentaOnScreen() == card.width() * card.height(); })) << "the card is not on screen";

    CapturedLog log;
    const QList<DisplayInfo> displays = LiveDisplayProvider(x).displays();
    ASSERT_FALSE(displays.isEmpty());
    auto aside = awaitTask(OwnWindowsAside::setAside(x, {displays.first().frame}));

    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->panels(), QList<kestrin::FloatingPanel*>{&card});
    EXPECT_EQ(magentaOnScreen(), 0);
    const QStringList lines = log.lines().filter(QStringLiteral("Own windows set aside"));
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.first().contains(QStringLiteral("did not settle"))) << lines.first().toStdString();
}

namespace {

// A picture that changes all the time, as a clock or a film in a recorded area does.
class Ticker : public QWidget {
public:
    Ticker() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start(std::chrono::milliseconds(5));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromHsv(m_hue = (m_hue + 7) % 360, 200, 200)); }

private:
    QTimer m_timer;
    int m_hue = 0;
};

} // namespace

// A panel shaped to a ring around an area (the recording's frame) stood on its ring alone:
// the set-aside waits for the page to be drawn again there, not for what keeps changing in
// the ring's hole.
TEST(OwnWindowsAsideTest, AShapedPanelIsWaitedForOnlyWhereItStood)
{
    XcbConnection x;
    ASSERT_TRUE(x.screen()) << "needs an X server: run under scripts/test-desktop";
    PatternWidget page;
    ASSERT_TRUE(showPage(page));
    const QPoint client = page.mapToGlobal(QPoint(0, 0));
    const QRect hole(client + QPoint(100, 80), QSize(200, 140));
    Ticker ticker;
    ticker.setGeometry(hole.adjusted(20, 20, -20, -20));
    ticker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ticker));

    const QRect outer = hole.adjusted(-10, -10, 10, 10);
    const QRegion ringShape = QRegion(QRect(QPoint(), outer.size())) - QRegion(hole.translated(-outer.topLeft()));
    kestrin::FloatingPanel ring(outer, kestrin::WindowLevel::mainMenu, {.clickable = false});
    ring.setContent(new SolidView);
    ring.setMask(ringShape);
    ring.orderFront();
    ring.setMask(ringShape);

    ImageGrabber grabber(x);
    const auto format = XcbPixels::format(x, x.screen()->root_visual, x.screen()->root_depth);
    ASSERT_TRUE(format);
    const auto grab = [&](const QRect& rect) {
        auto grabbed = grabber.grab(x.root(), rect, *format);
        return grabbed ? std::move(grabbed).value() : QImage();
    };
    const int ringPixels = outer.width() * outer.height() - hole.width() * hole.height();
    ASSERT_TRUE(runUntil([&] { return magentaPixels(grab(outer)) == ringPixels; })) << "the ring is not on screen";

    CapturedLog log;
    const QList<DisplayInfo> displays = LiveDisplayProvider(x).displays();
    ASSERT_FALSE(displays.isEmpty());
    auto aside = awaitTask(OwnWindowsAside::setAside(x, {displays.first().frame}, repaintLimit));
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->panels(), QList<kestrin::FloatingPanel*>{&ring});
    const QStringList lines = log.lines().filter(QStringLiteral("Own windows set aside"));
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.first().contains(QStringLiteral("did not settle"))) << lines.first().toStdString();
    // The page as its client draws it where the ring stood.
    const QImage shown = grab(outer);
    const QImage drawn = patternImage(outer.size(), outer.topLeft() - client);
    for (const QRect& band : ringShape) {
        EXPECT_EQ(firstDifference(drawn.copy(band), shown.copy(band)), std::string())
            << band.x() << "," << band.y() << " " << band.width() << "x" << band.height();
    }
}
