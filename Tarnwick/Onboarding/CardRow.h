#pragma once

#include <QWidget>

namespace tarnwick {

// A free view placed as a row of a settings card: full width from the leading edge, the
// card's row padding around it, at least 44 pixels tall, centred vertically.
class CardRow : public QWidget {
    Q_OBJECT

public:
    explicit CardRow(QWidget* view, QWidget* parent = nullptr);

    QWidget* view() const { return m_view; }

private:
    QWidget* m_view;
};

} // namespace tarnwick
