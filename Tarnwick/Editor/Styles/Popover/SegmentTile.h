#pragma once

#include <QAbstractButton>

namespace tarnwick {

// One choice of a segmented row: its title in the callout font on a 74 × 30 style tile,
// shrunk down to three quarters of its size before it is cut.
class SegmentTile : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize tileSize{74, 30};

    SegmentTile(const QString& title, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return tileSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
};

} // namespace tarnwick
