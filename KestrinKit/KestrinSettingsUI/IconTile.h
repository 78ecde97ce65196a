#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace kestrin {

// A coloured rounded square with a white symbol, beside section names. The symbol is the
// application's icon of it (the kit keeps no symbol table); its shape is drawn in white.
class IconTile : public QWidget {
    Q_OBJECT

public:
    IconTile(const QIcon& symbol, const QColor& color, int size, QWidget* parent = nullptr);

    static qreal cornerRadius(int size) { return size * 0.27; }
    static qreal symbolSize(int size) { return size * 0.52; }
    // The tile as a picture at the pixel ratio (list rows draw it as their icon).
    static QPixmap pixmap(const QIcon& symbol, const QColor& color, int size, qreal devicePixelRatio);
    static void paint(QPainter& painter, const QRectF& box, const QIcon& symbol, const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_symbol;
    QColor m_color;
    int m_size;
};

} // namespace kestrin
