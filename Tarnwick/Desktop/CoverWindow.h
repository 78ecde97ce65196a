#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QScreen;

namespace tarnwick {

class XcbConnection;

// One screen's cover: a frameless window over the whole screen, kept below every ordinary
// window, on every desktop, out of the task bar, the pager and the focus, letting clicks
// through. It shows the picture when there is one, else the colour.
class CoverWindow : public QWidget {
public:
    CoverWindow(const XcbConnection& x, QScreen* screen, const QColor& color, const QImage& picture);

    quint32 windowID() const { return quint32(winId()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setDesktopStates(const XcbConnection& x);

    QColor m_color;
    QImage m_picture;
};

} // namespace tarnwick
