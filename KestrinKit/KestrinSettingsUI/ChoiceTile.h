#pragma once

#include <QAbstractButton>

namespace kestrin {

// One tile of ChoiceTiles: the preview (as wide as the tile, 88 pixels high, on a rounded
// light fill with a border drawn inside it) over a caption on a capsule. Selected: accent
// border of 2 pixels, semibold caption on a tinted capsule. Selecting changes no size.
class ChoiceTile : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int previewHeight = 88;

    ChoiceTile(const QString& caption, QWidget* preview, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QRect previewRect() const;
    QRect captionRect() const;
    QColor borderColor() const;
    qreal borderWidth() const { return m_selected ? 2 : 1; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QWidget* m_preview;
    bool m_selected = false;
};

} // namespace kestrin
