/*
 * These tests post wheel clicks through the X server and check that they arrive, scroll the page
 * and can be told from the user's own. Two of them need no server: one checks the limit on a
 * scroll, the other decodes hand-built XInput events. The last one scrolls a real widget and
 * follows each click along two paths, as a Qt wheel event at the viewport and as a raw XInput
 * press at the root. The raw press carries the source device by which isOurs decides.
 */
#include "Tarnwick/Platform/X11/ScrollEvents.h"

#include "ScreenPattern.h"
#include "X11TestWindows.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScrollPosting.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/OwnScreen.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xinput.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::testing;

BRACKWEN_READS_THE_SCREEN("ScrollEventsTest.ASyntheticScrollMovesThePageUnderThePointAndIsRecognisedAsOurs");

TEST(ScrollEventsTest, AtMostTwentyClicksArePostedEitherWay)
{
    // The smallest int has no positive counterpart, so a limit that took its absolute value would
    // overflow; it has to come out as -20 like any large upward scroll. 20 and 21 sit on either
    // side of the bound.
    const std::pair<int, int> cases[] = {
        {0, 0}, {1, 1}, {-1, -1}, {20, 20}, {21, 20}, {-25, -20},
        {std::numeric_limits<int>::max(), 20}, {std::numeric_limits<int>::min(), -20},
    };
    for (const auto& [asked, posted] : cases)
        EXPECT_EQ(ScrollPosting::limited(asked), posted) << asked;
}

TEST(ScrollEventsTest, WheelEventsAreReadFromXInputButtonPresses)
{
    // The server assigns extension opcodes at run time, so the reader is told which one to look
    // for. The value here only has to match the one written into the events.
    constexpr uint8_t opcode = 131;
    const auto buttonPress = [](uint16_t type, uint32_t button, uint16_t source) {
        // The vector starts zeroed and has the full size of the event, so the fields not set below
        // read as 0.
        std::vector<uint8_t> bytes(sizeof(xcb_input_button_press_event_t));
        auto* event = reinterpret_cast<xcb_input_button_press_event_t*>(bytes.data());
        event->response_type = XCB_GE_GENERIC;
        event->extension = opcode;
        event->event_type = type;
        event->detail = button;
        event->sourceid = source;
        return bytes;
    };
    // A raw press has a struct of its own, with sourceid at another offset, so it cannot be built
    // with the lambda above.
    const auto rawPress = [](uint32_t button, uint16_t source) {
        std::vector<uint8_t> bytes(sizeof(xcb_input_raw_button_press_event_t));
        auto* event = reinterpret_cast<xcb_input_raw_button_press_event_t*>(bytes.data());
        event->response_type = XCB_GE_GENERIC;
        event->extension = opcode;
        event->event_type = XCB_INPUT_RAW_BUTTON_PRESS;
        event->detail = button;
        event->sourceid = source;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> event;
        std::optional<WheelEvent> expected;
    };
    // X reports the wheel as buttons 4 to 7: up, down, left and right. A press of 5 from device 9
    // thus reads as {5, 9}, while button 1 is no wheel. The release of 5 gives nothing, or each
    // click would count twice.
    const Case cases[] = {
        {"wheel down", buttonPress(XCB_INPUT_BUTTON_PRESS, 5, 9), WheelEvent{5, 9}},
        {"raw wheel up", rawPress(4, 4), WheelEvent{4, 4}},
        {"raw wheel right", rawPress(7, 4), WheelEvent{7, 4}},
        {"left button", buttonPress(XCB_INPUT_BUTTON_PRESS, 1, 9), std::nullopt},
        {"button release", buttonPress(XCB_INPUT_BUTTON_RELEASE, 5, 9), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto& event = *reinterpret_cast<const xcb_generic_event_t*>(c.event.data());
        EXPECT_EQ(WheelEvent::from(event, opcode), c.expected) << c.name;
        // Generic events of all extensions share one response type, and their event type numbers
        // have a meaning only within an extension. The same bytes must therefore give nothing when
        // read for opcode 132.
        EXPECT_EQ(WheelEvent::from(event, opcode + 1), std::nullopt) << c.name << " of another extension";
    }
}

namespace {

// Collects the wheel clicks that reach the root from every device.
class WheelWatch {
public:
    explicit WheelWatch(XcbConnection& x)
        : m_x(x)
    {
        // The handler captures this, so the watch has to stay where it is until its destructor
        // removes the handler, and the connection has to outlive it.
        m_handler = x.addEventHandler([this](const xcb_generic_event_t& event) {
            if (const auto wheel = WheelEvent::from(event, m_x.majorOpcode(XcbExtension::xinput)))
                events.push_back(*wheel);
        });
        x.selectRootInput(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
        // Once this returns the server has the selection, so clicks posted afterwards are
        // reported.
        sync(x);
    }
    ~WheelWatch() { m_x.removeEventHandler(m_handler); }

    std::vector<WheelEvent> events;

private:
    XcbConnection& m_x;
    int m_handler = 0;
};

// Counts the wheel events a widget was handed, so a reading is taken once all clicks were applied.
class WheelCount : public QObject {
public:
    explicit WheelCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // The count rises before the widget has handled the click. waitUntil looks at it between
    // rounds of event processing, though, so the scroll bar has moved by the time the third click
    // is seen.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        // False lets the event go on to the viewport; true would swallow it and the page would
        // stay still.
        return false;
    }
};

} // namespace

TEST(ScrollEventsTest, ASyntheticScrollMovesThePageUnderThePointAndIsRecognisedAsOurs)
{
    // Its page has a screen of its own (no other test's window takes the wheel there), kept on top.
    QScrollArea area;
    area.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* page = new QWidget;
    // 6000 pixels of page in a 300 pixel view leave about 5700 to travel, so there is room for the
    // bar to move down. The scroll area owns the page.
    page->setFixedSize(380, 6000);
    area.setWidget(page);
    area.setGeometry(1400, 650, 400, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    WheelCount wheels(area.viewport());

    // A connection beside Qt's own: the widget gets its clicks through Qt, the watch gets its raw
    // presses through this one.
    XcbConnection x;
    LiveScrollPosting posting(x);
    ASSERT_TRUE(posting.isAllowed()) << "the test display has no XTest";
    const ScrollEvents events(x);
    ASSERT_FALSE(events.xtestDevices().isEmpty());
    WheelWatch watch(x);
    const auto frame = LiveWindowLister(x).frame(quint32(area.winId()));
    ASSERT_TRUE(frame);
    // The point comes from the frame as listed after showing, since a window manager may place the
    // window elsewhere than asked.
    const GlobalPoint centre{frame->midX(), frame->midY()};
    const auto pointerBefore = pointerRootPosition(x);

    posting.scroll(3, centre);
    ASSERT_TRUE(waitUntil([&] { return wheels.count >= 3; })) << "the window did not get three clicks";
    const int down = bar->value();
    ASSERT_GT(down, 0) << "the page did not move down";
    EXPECT_EQ(pointerRootPosition(x), pointerBefore) << "the pointer is put back";

    // The raw presses wait on x until they are dispatched, so each round of the wait does that
    // itself.
    ASSERT_TRUE(waitUntil([&] {
        x.dispatchEvents();
        return watch.events.size() >= 3;
    }));
    EXPECT_EQ(watch.events.size(), 3u) << "three wheel clicks, no more";
    for (const WheelEvent& event : watch.events) {
        EXPECT_EQ(event.button, 5);
        EXPECT_TRUE(events.isOurs(event)) << "device " << event.sourceDevice;
    }

    // One click up after three down need not reach the top, so the test asks just for a value
    // below the one noted.
    posting.scroll(-1, centre);
    ASSERT_TRUE(waitUntil([&] { return bar->value() < down; })) << "the page did not move back up";

    // Events of any other device are the user's; no event is nobody's.
    EXPECT_FALSE(events.isOurs(WheelEvent{5, watch.events.front().sourceDevice + 100}));
    EXPECT_FALSE(events.isOurs(std::nullopt));
}
