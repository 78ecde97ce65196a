#pragma once

#include <QAbstractButton>
#include <QImage>

namespace tarnwick {

// One selectable picture of a style grid: the preview at its own size (64 × 28 points)
// centred in a 74 × 38 tile, with the title as tooltip and accessible name. Connect clicked()
// for its action.
class PreviewTile : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize tileSize{74, 38};

    PreviewTile(const QImage& image, const QString& title, bool isSelected, QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return tileSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_selected;
};

} // namespace tarnwick
