#pragma once

#include <QWidget>

namespace kestrin {

// An outline laid over a control, as large as it and transparent to the mouse; it follows
// the control's size.
class ControlOutline : public QWidget {
    Q_OBJECT

public:
    explicit ControlOutline(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrin
