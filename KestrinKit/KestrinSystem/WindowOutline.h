#pragma once

#include <QObject>

class QWidget;

namespace kestrin {

// The outline of a top-level window with rounded corners. A translucent window (one made
// with an alpha channel) under a compositor keeps its soft transparent corners; where no
// compositor draws that transparency (none runs, or the window is opaque) the corners would
// show black or square, so the window is shaped to the outline instead. Follows the
// window's size, its showing and the compositor starting or stopping. The window owns it.
class WindowOutline : public QObject {
    Q_OBJECT
public:
    WindowOutline(QWidget& window, bool translucent);

    // Corners of this radius (at most half the smaller side); 0 is a plain rectangle.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_radius; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget& m_window;
    bool m_translucent;
    qreal m_radius = 0;
    bool m_shaped = false;
};

} // namespace kestrin
