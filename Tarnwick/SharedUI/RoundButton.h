#pragma once

#include <QAbstractButton>
#include <QImage>

namespace tarnwick {

// A small round button with a white symbol, drawn over content (the pins' close and edit
// buttons): dark translucent disc with a faint white ring, darker under the pointer. The
// title is its tooltip and accessible name; connect clicked() for its action.
class RoundButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int diameter = 24;

    RoundButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QImage& symbolImage();

    QString m_symbol;
    QImage m_symbolImage;  // for the pixel ratio it was made at
    bool m_hovered = false;
};

} // namespace tarnwick
