#pragma once

#include <QList>
#include <QWidget>

namespace tarnwick {

// A row of views on one rounded, faintly translucent plate (corner radius 15): every toolbar
// item and every cluster of bottom-bar buttons is one. It is as big as its row needs.
class GlassGroup : public QWidget {
    Q_OBJECT

public:
    explicit GlassGroup(const QList<QWidget*>& views, QWidget* parent = nullptr);

    // How much of what lies behind the plate shows: glass on the window's own bars; solid
    // for the bars that float over the picture, which must read over any picture.
    enum class Plate { glass, solid };

    // The plate, drawn over the whole of a widget: the bars of picture mode stand on it too.
    static void paintPlate(QWidget& widget, qreal radius, Plate plate = Plate::glass);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarnwick
