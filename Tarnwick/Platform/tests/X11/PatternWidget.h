#pragma once

#include "ScreenPattern.h"

#include <QPainter>
#include <QWidget>

namespace tarnwick::testing {

// A top-level window showing the pattern, painted by Qt whenever asked (as applications
// repaint what is uncovered).
class PatternWidget : public QWidget {
public:
    PatternWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, patternImage(size())); }
};

} // namespace tarnwick::testing
