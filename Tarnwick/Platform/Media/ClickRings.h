#pragma once

#include <QPoint>
#include <QtGlobal>

#include <deque>

class QPainter;

namespace tarnwick {

// The rings drawn around mouse clicks in a recording: each grows and fades for a moment
// after the press.
class ClickRings {
public:
    static constexpr qint64 lifetime = 500'000;  // microseconds
    static constexpr int startRadius = 8;
    static constexpr int endRadius = 28;

    // A press at a root pixel, at a host time.
    void press(QPoint position, qint64 time);
    // Draws the rings alive at `now`, placed relative to `origin` (the root pixel of the
    // picture's top-left corner), and forgets the finished ones.
    void draw(QPainter& painter, QPoint origin, qint64 now);
    bool isEmpty() const { return m_presses.empty(); }

private:
    struct Press {
        QPoint position;
        qint64 time;
    };
    std::deque<Press> m_presses;
};

} // namespace tarnwick
