#pragma once

#include <QLayout>

namespace kestrin {

// Lays out one widget as a column of at most a given width, centred horizontally and as tall
// as the space; in a narrower space it takes the whole width.
class CentredColumnLayout : public QLayout {
    Q_OBJECT

public:
    CentredColumnLayout(QWidget* column, int maximumWidth, QWidget* parent);
    ~CentredColumnLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override;

private:
    QLayoutItem* m_item = nullptr;
    int m_maximumWidth;
};

} // namespace kestrin
