#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>

namespace brackwen::testing {

// Notes the area of every paint event of the widget it watches (as its event filter).
class PaintAreas final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

    QList<QRect> areas;
};

} // namespace brackwen::testing
