#pragma once

#include <QLabel>

namespace kestrin {

// A plain-text label that wraps and remembers its height for the last widths asked: a page
// of many rows asks each label's height many times per layout pass, and laying out the
// text again each time is what made long result pages slow.
class WrappedLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void forget() const;

    mutable int m_width[2] = {-1, -1};
    mutable int m_height[2] = {0, 0};
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
    mutable QString m_measured;
};

} // namespace kestrin
