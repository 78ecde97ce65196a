#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/X11Session.h"
#include "Tarnwick/CaptureUI/OverlayPanels.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/ProcessMappings.h"
#include "tests/support/RunUntil.h"
#include "tests/support/X11Client.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/composite.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace tarnwick;

BRACKWEN_READS_THE_SCREEN("OverlayPanels.ARestingPanelGivesItsMemoryBackAndTheNextSelectionHasItAtOnce");

TEST(OverlayPanels, APanelGivenBackServesTheNextSelectionWithoutItsContent)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    OverlayPanels::Panel first = panels.take(screen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry(), screen->geometry());
    EXPECT_FALSE(first->isVisible());
    kestrin::FloatingPanel* const identity = first.get();
    QPointer<QWidget> content = new QLabel(QStringLiteral("snapshot"));
    first->setContent(content);
    panels.giveBack(std::move(first));
    EXPECT_EQ(panels.keptCount(), 1);

    OverlayPanels::Panel second = panels.take(screen);
    EXPECT_EQ(second.get(), identity) << "the same window, backing store and all";
    EXPECT_EQ(second->content(), nullptr) << "the last selection's view is gone";
    EXPECT_EQ(panels.keptCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(content) << "and deleted";
}

TEST(OverlayPanels, APanelThatNoLongerFitsItsScreenIsNotKept)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    OverlayPanels::Panel panel = panels.take(screen);
    QPointer<kestrin::FloatingPanel> watched = panel.get();
    panel->setGeometry(screen->geometry().adjusted(0, 0, -10, -10));
    panels.giveBack(std::move(panel));
    EXPECT_EQ(panels.keptCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);
    EXPECT_NE(panels.take(screen).get(), nullptr) << "a new one is made";
}

namespace {

// Page faults of this thread so far: memory touched for the first time costs one a page.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Shows the panel filled with `colour`, as a selection's view would, and answers the page
// faults its painting cost; nothing when it was never exposed.
std::optional<long> faultsShowing(kestrin::FloatingPanel& panel, QColor colour)
{
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(QPalette(colour));
    panel.setContent(content);
    const long before = pageFaults();
    panel.orderFront();
    if (!brackwen::testing::runUntil([&] { return panel.windowHandle()->isExposed(); }))
        return std::nullopt;
    panel.repaint();
    return pageFaults() - before;
}

} // namespace

// The first selection after launch paints a panel made ahead, in memory already touched (a
// fresh 1080p backing store costs about 40 ms in page faults on a loaded machine, 4K four
// times that).
TEST(OverlayPanels, APreparedPanelPaintsTheFirstSelectionInMemoryAlreadyTouched)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    panels.prepare({screen});
    panels.prepare({screen});
    EXPECT_EQ(panels.keptCount(), 1) << "one a screen";

    OverlayPanels::Panel panel = panels.take(screen);
    ASSERT_TRUE(panel);
    const std::optional<long> faults = faultsShowing(*panel, QColor(0, 128, 255));
    ASSERT_TRUE(faults);
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    const long pages = long(pixels.width()) * pixels.height() * 4 / 4096;
    EXPECT_LT(*faults, pages / 10) << "of " << pages << " pages";
    panels.giveBack(std::move(panel));
}

namespace {

// The panel's backing store pixels, as the raster store keeps them.
const QImage* storedImage(QWidget& panel)
{
    QPaintDevice* device = panel.backingStore() ? panel.backingStore()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

} // namespace

// At rest a kept panel gives its backing store's memory back, keeping its window; the next
// selection takes it with the memory back at once, painted in memory already touched.
TEST(OverlayPanels, ARestingPanelGivesItsMemoryBackAndTheNextSelectionHasItAtOnce)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    panels.prepare({screen});
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return !panels.isShowingOffscreen(); }));
    OverlayPanels::Panel panel = panels.take(screen);
    const QImage* image = storedImage(*panel);
    const auto mapping = image ? brackwen::testing::mappingAt(image->constBits()) : std::nullopt;
    if (!mapping || !mapping->shared)
        GTEST_SKIP() << "the backing store is not in shared memory (no MIT-SHM)";
    const uchar* memory = image->constBits();
    const qint64 storeKb = image->sizeInBytes() / 1024;
    kestrin::FloatingPanel* const identity = panel.get();
    panels.giveBack(std::move(panel));
    ASSERT_GE(brackwen::testing::mappingAt(memory)->rssKb, storeKb * 9 / 10);

    panels.rest();
    panels.rest();
    EXPECT_EQ(panels.restingCount(), 1);
    EXPECT_LT(brackwen::testing::mappingAt(memory)->rssKb, storeKb / 10) << "the memory went";

    panel = panels.take(screen);
    ASSERT_EQ(panel.get(), identity) << "the window stayed";
    EXPECT_EQ(storedImage(*panel)->constBits(), memory) << "and its backing store";
    EXPECT_GE(brackwen::testing::mappingAt(memory)->rssKb, storeKb * 9 / 10) << "the memory is back";
    EXPECT_EQ(panels.restingCount(), 0);
    const std::optional<long> faults = faultsShowing(*panel, QColor(255, 128, 0));
    ASSERT_TRUE(faults);
    EXPECT_LT(*faults, storeKb / 4 / 10) << "of " << storeKb / 4 << " pages";
    const brackwen::testing::X11Client x;
    EXPECT_TRUE(brackwen::testing::runUntil(
        [&] { return x.pixel(screen->geometry().topLeft() + QPoint(10, 10)) == qRgb(255, 128, 0); }))
        << "the X server shows what was painted there";
    panels.giveBack(std::move(panel));

    // Woken ahead of the selection (while the screen is read), it has its memory before it is taken.
    panels.rest();
    ASSERT_EQ(panels.restingCount(), 1);
    panels.wake();
    EXPECT_EQ(panels.restingCount(), 0);
    EXPECT_GE(brackwen::testing::mappingAt(memory)->rssKb, storeKb * 9 / 10) << "woken, the memory is back";
}

namespace {

// Every request sent so far has been handled by the server.
void roundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

// The X server reads a backing store's shared memory for the first time when the panel is
// first put on a window it draws into: a prepared panel has been up once, redirected so
// that nothing clips that drawing away, and off the screen so that nobody sees it.
TEST(OverlayPanels, APreparedPanelIsUpOnceOffTheScreenRedirectedThenBackHidden)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    brackwen::testing::X11Client outside;
    ASSERT_TRUE(outside.isValid());
    xcb_connection_t* qt = kestrin::X11Session::connection();
    QScreen* screen = QGuiApplication::primaryScreen();
    const std::vector<kestrin::FloatingPanel*> before = kestrin::FloatingPanel::stackingOrder();
    OverlayPanels panels;
    panels.prepare({screen});
    const std::vector<kestrin::FloatingPanel*>& after = kestrin::FloatingPanel::stackingOrder();
    const auto made = std::find_if(after.begin(), after.end(), [&](kestrin::FloatingPanel* p) {
        return std::find(before.begin(), before.end(), p) == before.end();
    });
    ASSERT_NE(made, after.end());
    kestrin::FloatingPanel* const prepared = *made;
    const auto window = xcb_window_t(prepared->winId());
    roundTrip(qt);

    // Up now: only a redirected window that is viewable has a pixmap of its own to name.
    EXPECT_TRUE(outside.isViewable(window));
    const xcb_pixmap_t pixmap = xcb_generate_id(outside.get());
    xcb_generic_error_t* refused
        = xcb_request_check(outside.get(), xcb_composite_name_window_pixmap_checked(outside.get(), window, pixmap));
    EXPECT_EQ(refused, nullptr) << "not redirected while up";
    if (refused)
        std::free(refused);
    else
        xcb_free_pixmap(outside.get(), pixmap);
    const auto shownAt = outside.rootGeometry(window);
    ASSERT_TRUE(shownAt);
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(outside.get())).data;
    EXPECT_FALSE(shownAt->intersects(QRect(0, 0, root->width_in_pixels, root->height_in_pixels)))
        << "on the screen at " << shownAt->x() << "," << shownAt->y();

    ASSERT_TRUE(brackwen::testing::runUntil([&] { return !panels.isShowingOffscreen(); }));
    roundTrip(qt);
    EXPECT_FALSE(outside.isViewable(window));
    EXPECT_FALSE(prepared->isVisible());

    // The first selection shows it where it belongs.
    OverlayPanels::Panel panel = panels.take(screen);
    ASSERT_EQ(panel.get(), prepared);
    panel->orderFront();
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return panel->windowHandle()->isExposed(); }));
    const QRect pixels(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
    EXPECT_EQ(outside.rootGeometry(window), pixels);
    panels.giveBack(std::move(panel));
}

namespace {

// Covers its panel and counts its paints, as an overlay view does.
class PaintCounter final : public QWidget {
public:
    explicit PaintCounter(int& paints) : m_paints(paints) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++m_paints;
        QPainter(this).fillRect(rect(), QColor(0, 128, 255));
    }

private:
    int& m_paints;
};

} // namespace

// Readied with a content, the panel is up off the screen with it until the content has
// painted (the panel itself, covered, never paints), then hidden again without it: the
// content and what it holds go, the panel stays for the first selection.
TEST(OverlayPanels, APanelReadiedWithContentPaintsItOffTheScreenThenLetsItGo)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    int paints = 0;
    auto counter = std::make_unique<PaintCounter>(paints);
    QPointer<PaintCounter> content = counter.get();
    panels.prepare(screen, std::move(counter));
    ASSERT_TRUE(content);
    EXPECT_TRUE(panels.isShowingOffscreen());
    EXPECT_EQ(panels.keptCount(), 1);
    auto* const panel = qobject_cast<kestrin::FloatingPanel*>(content->window());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->content(), content.data());

    ASSERT_TRUE(brackwen::testing::runUntil([&] { return !panels.isShowingOffscreen(); }));
    EXPECT_GE(paints, 1) << "painted while up off the screen";
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->content(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(content);

    OverlayPanels::Panel taken = panels.take(screen);
    EXPECT_EQ(taken.get(), panel) << "kept for the first selection";
    panels.giveBack(std::move(taken));
}
