#pragma once

#include <QAbstractButton>

namespace tarnwick {

// The set-up's record button: a red dot in a white ring.
class RecordButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 32;

    explicit RecordButton(QWidget* parent = nullptr);

    // Help and accessible texts for the kind about to be recorded.
    void setMakesGIF(bool gif);

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarnwick
