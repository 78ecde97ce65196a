#pragma once

#include <QWidget>

namespace tarnwick {

// The history's top-level window: tells when its frame changes and when it closes.
class HistoryWindow final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    void frameChanged();
    void closed();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace tarnwick
