#pragma once

#include <QWidget>

#include <functional>

namespace tarnwick {

// A video editor's top-level window: it asks its controller before it closes and tells
// when its frame changes and when it has closed.
class VideoEditorWindow final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Asked at every close request; false keeps the window open.
    std::function<bool()> shouldClose;

    // Closes without asking again (after the user answered the unsaved-changes question).
    void closeNow();

signals:
    void frameChanged();
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_asked = false;
};

} // namespace tarnwick
