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

    // The plate, drawn over the whole of a widget: the bars of picture mode stand on it too.
    static void paintPlate(QWidget& widget, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarnwick
