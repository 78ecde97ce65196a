#pragma once

#include "Tarnwick/Platform/X11/AreaCapturing.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

namespace tarnwick::testing {

// A long page of rows that all differ, with a fixed header and footer when asked.
inline QImage pageImage(int width, int rows, int rowHeight = 24)
{
    QImage page(width, rows * rowHeight, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int row = 0; row < rows; ++row) {
        const int top = row * rowHeight;
        painter.fillRect(0, top, width, rowHeight, QColor::fromHsv((row * 37) % 360, 40 + (row * 13) % 120, 250));
        // A bar of its own length and a block of its own place: no two rows alike.
        painter.fillRect(4, top + 4, 10 + (row * 29) % (width - 60), 6, QColor::fromHsv((row * 71) % 360, 200, 120));
        painter.fillRect(width - 40 + (row % 7) * 4, top + 12, 6, 8, QColor(row % 256, (row / 256) * 40, 90));
        painter.fillRect(0, top + rowHeight - 1, width, 1, QColor(200, 200, 200));
    }
    return page;
}

// The area of a scroll view over the page: it shows offset ..< offset + height, moves
// pixelsPerClick a wheel click, and can be told to fail.
class FakePage final : public AreaCapturing, public ScrollPosting {
public:
    FakePage(QImage page, int height) : m_page(std::move(page)), m_height(height) { }

    QCoro::Task<CaptureResult<QImage>> frame() override
    {
        ++requests;
        if (onFrame)
            onFrame(requests);
        if (failures > 0) {
            --failures;
            co_return CaptureError::captureFailed(QStringLiteral("gone"));
        }
        QImage shown = m_page.copy(0, offset, m_page.width(), m_height);
        if (tornFrom && m_before) {
            // Read in the middle of a repaint: the rows from tornFrom on are not redrawn yet.
            const QImage before = m_page.copy(0, *m_before, m_page.width(), m_height);
            QPainter painter(&shown);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, *tornFrom), before, QRect(0, *tornFrom, before.width(), m_height - *tornFrom));
        }
        m_before.reset();
        if (elsewhere)
            shown = pageImage(m_page.width(), m_height / 10 + 1, 10).copy(0, 0, m_page.width(), m_height).mirrored(true, false);
        lastShown = shown;
        co_return shown;
    }
    void stop() override { ++stops; }

    bool isAllowed() const override { return allowed; }
    void askForPermission() override { ++permissionAsked; }
    void scroll(int clicks, GlobalPoint at) override
    {
        scrolls.push_back(clicks);
        points.push_back(at);
        m_before = offset;
        offset = std::clamp(offset + clicks * pixelsPerClick, 0, m_page.height() - m_height);
    }

    int maxOffset() const { return m_page.height() - m_height; }

    int offset = 0;
    int pixelsPerClick = 50;
    bool elsewhere = false;  // shows a page never seen before
    // The first frame after each scroll shows the rows from this one on as they were before.
    std::optional<int> tornFrom;
    int failures = 0;
    bool allowed = true;
    int requests = 0;
    int stops = 0;
    int permissionAsked = 0;
    std::vector<int> scrolls;
    std::vector<GlobalPoint> points;
    std::function<void(int request)> onFrame;
    QImage lastShown;

private:
    QImage m_page;
    int m_height;
    std::optional<int> m_before;
};

// Forwards to a page that the test keeps (a session takes its area by ownership).
class AreaOf final : public AreaCapturing {
public:
    explicit AreaOf(AreaCapturing& area) : m_area(area) { }
    QCoro::Task<CaptureResult<QImage>> frame() override { return m_area.frame(); }
    void stop() override { m_area.stop(); }

private:
    AreaCapturing& m_area;
};

} // namespace tarnwick::testing
