#pragma once

#include <QLine>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace kestrin {

// The rows of a card, stacked without gaps, with a divider above every row but the first
// shown one, 14 pixels short of both edges.
class DividedRows : public QWidget {
    Q_OBJECT

public:
    static constexpr int dividerInset = 14;

    explicit DividedRows(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Shows exactly these rows in this order; other rows stay children, hidden.
    void setRows(const QList<QWidget*>& rows);
    // The rows in order, hidden ones included.
    QList<QWidget*> rows() const; // in layout order
    // Where the dividers are drawn, in this widget's coordinates.
    QList<QLine> dividers() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

} // namespace kestrin
