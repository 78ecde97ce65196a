#pragma once

#include <QPointer>
#include <QWidget>

namespace tarnwick {

// A transient panel beside an anchor, holding one content widget and sized to it: it closes
// on Escape, when another application takes the keyboard, and on a press anywhere else in
// the application but the shared colour panel, which it lets the user work in. A top-level window of its own rather than a
// Qt::Popup, whose grab would close it at the first press into the colour panel; it bypasses
// the window manager, which would otherwise make every opening wait for it.
class Popover : public QWidget {
    Q_OBJECT

public:
    explicit Popover(QWidget* content);
    ~Popover() override;

    QWidget* content() const { return m_content; }
    // Opens under the rectangle (of the anchor's coordinates), or above it when there is no
    // room below on its screen; moves an open popover there.
    void showAt(QWidget* anchor, const QRect& rect);
    // The anchor of the last showAt.
    QWidget* anchor() const { return m_anchor; }
    // Fits the window to the content's size after the content changed.
    void fit();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_content;
    QPointer<QWidget> m_anchor;
    QRect m_rect;
};

} // namespace tarnwick
