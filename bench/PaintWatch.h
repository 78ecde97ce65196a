#pragma once

#include <QEvent>
#include <QObject>

// Notes whether the widget it watches (as its event filter) has had a paint event; seen
// between events, the painting is done.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

    bool painted = false;
};
