/*
 * Paints a running counter on the screen and reads it back from recorded pictures. The constructor
 * opens an X connection, maps the window, takes the origin time and starts a thread that repaints
 * until the destructor stops it. From then on the connection belongs to that thread, and the
 * destructor touches it again only after the thread has ended. The static readers need no window:
 * counts has ffmpeg decode a movie to gray bytes and passes each picture to read, which undoes
 * what paint drew.
 */
#include "Tarnwick/Platform/tests/Media/CounterWindow.h"

#include "Tarnwick/Platform/Media/HostClock.h"

#include <QProcess>
#include <QThread>

#include <thread>

namespace tarnwick::testing {

CounterWindow::CounterWindow(QRect rect, const QByteArray& displayName)
    : m_rect(rect), m_displayName(displayName)
{
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    // Leaves m_window unset and no thread, so isShowing() is false. The destructor still
    // disconnects, which xcb requires even for a failed connection.
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    // The values must follow the order of the mask bits: background pixel first, then
    // override-redirect.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    m_black = xcb_generate_id(m_connection);
    m_white = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, m_black, m_window, XCB_GC_FOREGROUND, &screen->black_pixel);
    xcb_create_gc(m_connection, m_white, m_window, XCB_GC_FOREGROUND, &screen->white_pixel);
    xcb_map_window(m_connection, m_window);
    // Raised above everything so that what the screen shows there is the counter.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The reply comes only after the server has handled the requests before it, so the window is
    // mapped before the origin is taken.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_origin = HostClock::now();
    m_thread.reset(QThread::create([this] {
        while (m_running) {
            // For example, 1,234,567 microseconds after the origin gives count 123.
            const auto count = quint32((HostClock::now() - m_origin) / tick);
            // Gray code: a picture grabbed halfway through a repaint reads as either count.
            paint(count ^ (count >> 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }));
    m_thread->start();
}

CounterWindow::~CounterWindow()
{
    // The order matters: the thread must see the flag and end before the window and connection it
    // paints with go away.
    m_running = false;
    if (m_thread)
        m_thread->wait();
    if (m_window != XCB_WINDOW_NONE)
        xcb_destroy_window(m_connection, m_window);
    xcb_disconnect(m_connection);
}

void CounterWindow::paint(quint32 count)
{
    const int w = m_rect.width() / columns;
    const int h = m_rect.height() / rows;
    for (int bit = 0; bit < columns * rows; ++bit) {
        // Bit 6, for instance, is column 2 of row 1. Only the low 16 bits have a block, which
        // covers about 655 seconds.
        const xcb_rectangle_t block{int16_t(bit % columns * w), int16_t(bit / columns * h), uint16_t(w), uint16_t(h)};
        xcb_poly_fill_rectangle(m_connection, m_window, (count >> bit) & 1 ? m_white : m_black, 1, &block);
    }
    // Waits for the server, so that painting keeps pace with it.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::optional<int> CounterWindow::read(const QByteArray& gray, int width, int height)
{
    if (gray.size() < qsizetype(width) * height)
        return std::nullopt;
    int count = 0;
    for (int bit = 0; bit < columns * rows; ++bit) {
        // Samples the middle of the block, away from edges blurred by compression. In a 320 x 240
        // picture bit 6 is read at (200, 90).
        const int x = (bit % columns) * width / columns + width / columns / 2;
        const int y = (bit / columns) * height / rows + height / rows / 2;
        const int value = uchar(gray[qsizetype(y) * width + x]);
        if (value > 170)
            count |= 1 << bit;
        else if (value > 85)
            return std::nullopt;
    }
    // Turns Gray code back into binary by folding in ever larger shifts: 5 is painted as 7, then 7
    // ^ 3 = 4 and 4 ^ 1 = 5.
    for (int shift = 1; shift < columns * rows; shift <<= 1)
        count ^= count >> shift;
    return count;
}

std::vector<int> CounterWindow::counts(const QString& moviePath, int width, int height)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), moviePath, QStringLiteral("-map"),
                                            QStringLiteral("0:v:0"), QStringLiteral("-vsync"),
                                            QStringLiteral("passthrough"), QStringLiteral("-f"),
                                            QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("gray"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60'000);
    const QByteArray all = ffmpeg.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(width) * height;
    std::vector<int> result;
    // Raw video has no frame marks, so width and height must be the movie's own. An incomplete
    // picture at the end is dropped, and no output gives an empty result.
    for (qsizetype at = 0; at + frameBytes <= all.size(); at += frameBytes) {
        if (const auto count = read(all.mid(at, frameBytes), width, height))
            result.push_back(*count);
    }
    return result;
}

} // namespace tarnwick::testing
