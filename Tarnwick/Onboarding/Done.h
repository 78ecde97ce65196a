#pragma once

#include <QWidget>

class QLabel;

namespace tarnwick {

// A green check mark and a green text: the first screenshot was taken.
class Done : public QWidget {
    Q_OBJECT

public:
    explicit Done(const QString& text, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

} // namespace tarnwick
