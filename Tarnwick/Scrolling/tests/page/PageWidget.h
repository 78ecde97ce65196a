#pragma once

#include <QWidget>

// A long page of numbered rows, each unlike the others, for the scrolling capture's
// end-to-end tests.
class PageWidget final : public QWidget {
public:
    static constexpr int rowHeight = 24;
    static constexpr int pageWidth = 360;

    explicit PageWidget(int rows, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(pageWidth, m_rows * rowHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rows;
};
