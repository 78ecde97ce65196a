#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"

#include "Tarnwick/Platform/Media/ClickRings.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/Platform/X11/CursorDrawing.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/OwnScreen.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

BRACKWEN_MOVES_THE_POINTER("LiveScreenRecorderPictureTest.ClicksAreRingedInTheFrames");

using namespace tarnwick;
using tarnwick::testing::awaitTask;
using tarnwick::testing::MovieProbe;

namespace {

constexpr QRgb windowColour = qRgb(40, 160, 220);
constexpr QSize size(320, 240);
constexpr QPoint corner(200, 200);

// A window of one colour that the window manager leaves alone, so it stays exactly where
// and as large as the test says.
class PlainWindow {
public:
    explicit PlainWindow(const XcbConnection& x)
        : m_x(x), m_window(xcb_generate_id(x.get()))
    {
        const uint32_t values[] = {0x00ffffff & windowColour, 1};
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, m_window, x.root(), int16_t(corner.x()), int16_t(corner.y()),
                          uint16_t(size.width()), uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(x.get(), m_window);
        x.flush();
        free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    }
    ~PlainWindow()
    {
        xcb_destroy_window(m_x.get(), m_window);
        m_x.flush();
    }
    xcb_window_t id() const { return m_window; }
    void resize(QSize to) const
    {
        const uint32_t values[] = {uint32_t(to.width()), uint32_t(to.height())};
        xcb_configure_window(m_x.get(), m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        m_x.flush();
    }

private:
    const XcbConnection& m_x;
    xcb_window_t m_window;
};

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

bool looksLike(QRgb pixel, QRgb colour)
{
    return distance(pixel, colour) < 60;
}

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
}

class LiveScreenRecorderPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer in the middle of the window, nothing pressed.
        xdotool({QStringLiteral("mousemove"), QString::number(corner.x() + size.width() / 2),
                 QString::number(corner.y() + size.height() / 2)});
        QTest::qWait(200);
    }

    RecordingOptions options(bool cursor, bool clicks) const
    {
        RecordingOptions o;
        o.target = RecordingTarget{RecordingTarget::Window{WindowInfo{m_window.id(), {}, 0, {}, {}}, std::nullopt}};
        o.settings.framesPerSecond = 30;
        o.settings.recordsSystemAudio = o.settings.recordsMicrophone = false;
        o.settings.showsCursor = cursor;
        o.settings.showsClicks = clicks;
        o.fileURL = m_folder.filePath(QStringLiteral("movie.mp4"));
        return o;
    }

    // Records for the given time, doing `during` half-way; the movie's pictures.
    std::vector<QImage> record(const RecordingOptions& o, int milliseconds, const std::function<void()>& during = {})
    {
        std::vector<QImage> none;
        if (awaitTask(m_recorder.start(o, [](const RecordingEvent&) {})))
            return none;
        QTest::qWait(milliseconds / 2);
        if (during)
            during();
        QTest::qWait(milliseconds / 2);
        const auto video = awaitTask(m_recorder.stop());
        if (!video.hasValue())
            return none;
        return MovieProbe::pictures(o.fileURL, size);
    }

    QTemporaryDir m_folder;
    XcbConnection m_x;
    LiveScreenRecorder m_recorder{m_x};
    PlainWindow m_window{m_x};
};

// Pixels of the drawn ring colour (over the window's blue): reddish, warm, no blue.
int ringPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            count += qRed(p) > 170 && qGreen(p) > 110 && qBlue(p) < 110;
        }
    }
    return count;
}

std::vector<double> times(const std::vector<MovieProbe::Frame>& frames)
{
    std::vector<double> result;
    for (const MovieProbe::Frame& frame : frames)
        result.push_back(frame.time);
    return result;
}

} // namespace

// The cursor's own picture, from the server, is where the pointer is in the movie; without
// the setting the window's colour is there.
TEST_F(LiveScreenRecorderPictureTest, TheCursorIsDrawnIntoTheFrames)
{
    const auto cursor = CursorDrawing::current(m_x);
    ASSERT_TRUE(cursor) << "the server gives no cursor image";
    const QPoint at = cursor->position - corner - cursor->hotSpot;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "cursor shown" : "cursor hidden");
        const auto pictures = record(options(shown, false), 1000);
        ASSERT_GT(pictures.size(), 10u);
        const QImage& last = pictures.back();
        int solid = 0;
        int alike = 0;
        for (int y = 0; y < cursor->image.height(); ++y) {
            for (int x = 0; x < cursor->image.width(); ++x) {
                const QRgb c = cursor->image.pixel(x, y);
                // Opaque pixels that differ from the window's colour tell the two apart.
                if (qAlpha(c) < 250 || looksLike(c, windowColour) || !last.rect().contains(at + QPoint(x, y)))
                    continue;
                ++solid;
                alike += looksLike(last.pixel(at + QPoint(x, y)), qRgb(qRed(c), qGreen(c), qBlue(c)));
            }
        }
        ASSERT_GT(solid, 20) << "the cursor image has too few opaque pixels to judge";
        if (shown)
            EXPECT_GT(alike, solid * 7 / 10);
        else
            EXPECT_LT(alike, solid / 10);
        // Away from the pointer the window is as it is.
        EXPECT_TRUE(looksLike(last.pixel(10, 10), windowColour));
    }
}

// A click shows a ring around the pointer for half a second; with the setting off, or
// without a click, no such colour ever appears.
TEST_F(LiveScreenRecorderPictureTest, ClicksAreRingedInTheFrames)
{
    const auto click = [] { xdotool({QStringLiteral("click"), QStringLiteral("1")}); };
    struct Case {
        bool shown;
        bool clicked;
        bool ringed;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "shown " << c.shown << ", clicked " << c.clicked);
        const RecordingOptions o = options(false, c.shown);
        const auto pictures = record(o, 2000, c.clicked ? std::function<void()>(click) : nullptr);
        // A loaded machine takes fewer pictures than 30 a second: the ring's life is judged
        // by the movie's times, not by counting pictures.
        const auto frames = MovieProbe::videoFrames(o.fileURL);
        ASSERT_EQ(frames.size(), pictures.size());
        ASSERT_GT(pictures.size(), 10u) << "too few pictures to judge";
        std::vector<double> ringedTimes;
        // After the first picture with a ring, the next one's time.
        std::optional<double> afterFirst;
        int largest = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const int count = ringPixels(pictures[i]);
            largest = std::max(largest, count);
            if (count > 40) {
                if (ringedTimes.empty() && i + 1 < frames.size())
                    afterFirst = frames[i + 1].time;
                ringedTimes.push_back(frames[i].time);
            }
        }
        if (c.ringed) {
            EXPECT_GT(largest, 100);
            ASSERT_FALSE(ringedTimes.empty());
            ASSERT_TRUE(afterFirst) << "the ring is still there at the end";
            // Half a second from the click, which is timed when it is read: that may be while
            // the first picture it is drawn into is being taken, never after the next one.
            const double life = double(ClickRings::lifetime) / 1e6;
            EXPECT_LT(ringedTimes.back(), *afterFirst + life) << ::testing::PrintToString(ringedTimes) << " of "
                                                              << ::testing::PrintToString(times(frames));
            // Fading, it shows in a good part of the pictures taken during its life: a third
            // (5 at 30 a second).
            const auto during = std::ranges::count_if(frames, [&](const MovieProbe::Frame& f) {
                return f.time >= ringedTimes.front() && f.time < ringedTimes.front() + life;
            });
            EXPECT_GE(qsizetype(ringedTimes.size()), during / 3) << during << " pictures during its life";
            EXPECT_GE(ringedTimes.size(), 2u) << "shown for a while, not in one picture";
            // The ring is around the pointer: the centre is not painted.
            EXPECT_TRUE(looksLike(pictures.back().pixel(size.width() / 2, size.height() / 2), windowColour));
        } else {
            EXPECT_EQ(ringedTimes.size(), 0u) << "largest " << largest;
        }
    }
}

// The movie keeps its size: a window grown wider is fitted with black above and below, one
// made narrower keeps its scale with black at the sides, and the recording goes on.
TEST_F(LiveScreenRecorderPictureTest, AResizedWindowIsFittedIntoTheMovie)
{
    const RecordingOptions o = options(false, false);
    ASSERT_EQ(awaitTask(m_recorder.start(o, [](const RecordingEvent&) {})), std::nullopt);
    QTest::qWait(1000);
    m_window.resize(QSize(480, 240));
    QTest::qWait(1000);
    m_window.resize(QSize(160, 240));
    QTest::qWait(1000);
    const auto video = awaitTask(m_recorder.stop());
    ASSERT_TRUE(video.hasValue());
    EXPECT_EQ(video->pixelWidth, size.width());
    EXPECT_EQ(video->pixelHeight, size.height());
    EXPECT_NEAR(video->duration, 3.0, 0.3);
    const auto frames = MovieProbe::videoFrames(o.fileURL);
    const auto pictures = MovieProbe::pictures(o.fileURL, size);
    ASSERT_EQ(frames.size(), pictures.size());
    ASSERT_GT(frames.size(), 45u);
    const QRgb black = qRgb(0, 0, 0);
    int whole = 0, wide = 0, narrow = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const QImage& p = pictures[i];
        const double t = frames[i].time;
        SCOPED_TRACE(::testing::Message() << "at " << t << " s");
        if (t < 0.8) {
            EXPECT_TRUE(looksLike(p.pixel(5, 5), windowColour));
            ++whole;
        } else if (t > 1.3 && t < 1.8) {
            // 480 x 240 in 320 x 240: 320 x 160, 40 rows of black above and below.
            EXPECT_TRUE(looksLike(p.pixel(160, 20), black));
            EXPECT_TRUE(looksLike(p.pixel(160, 220), black));
            EXPECT_TRUE(looksLike(p.pixel(5, 120), windowColour));
            ++wide;
        } else if (t > 2.3 && t < 2.8) {
            // 160 x 240 fits as it is: 80 columns of black either side.
            EXPECT_TRUE(looksLike(p.pixel(40, 120), black));
            EXPECT_TRUE(looksLike(p.pixel(280, 120), black));
            EXPECT_TRUE(looksLike(p.pixel(160, 5), windowColour));
            ++narrow;
        }
    }
    EXPECT_GT(whole, 10);
    EXPECT_GT(wide, 8);
    EXPECT_GT(narrow, 8);
}
