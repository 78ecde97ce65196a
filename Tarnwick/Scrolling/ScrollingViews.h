#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tarnwick {

class ScrollingSession;

// The control bar under the area: the stitched height and a status line, the auto-scroll
// switch, Cancel and Done. Follows the session's changes.
class ScrollingBar final : public QWidget {
    Q_OBJECT
public:
    // Heights above this are flagged as very long.
    static constexpr int longImage = 20000;

    // margin: clear room around the capsule for its shadow.
    ScrollingBar(ScrollingSession& session, int margin, QWidget* parent = nullptr);

    static QString heightText(int height);
    // The status line and whether it warns (orange).
    static std::pair<QString, bool> status(const ScrollingSession& session);

    QLabel* heightLabel() const { return m_height; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* autoScrollButton() const { return m_autoScroll; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }
    // Whether the bar has been drawn at least once.
    bool hasPainted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<ScrollingSession> m_session;
    int m_margin;
    QLabel* m_height;
    QLabel* m_status;
    QPushButton* m_autoScroll;
    QPushButton* m_cancel;
    QPushButton* m_done;
    bool m_painted = false;
};

// The stitched image as it grows, beside the area: hanging from the top while the page
// scrolls down, standing on the bottom while it scrolls up.
class ScrollingPreview final : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingPreview(ScrollingSession& session, QWidget* parent = nullptr);

    // Where the preview image goes in a view of that size.
    static QRect imageRect(QSize image, QSize view, bool scrollsUp);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ScrollingSession> m_session;
};

// Dims everything but the area (the hole, in the view's coordinates). Without a
// compositor the panel cannot be translucent: it then draws only a frame around the hole.
class AreaDimming final : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameWidth = 2;
    static inline const QColor dim = QColor(0, 0, 0, 115);  // black at 45 %

    AreaDimming(bool translucent, QWidget* parent = nullptr);

    void setHole(const QRect& hole);
    QRect hole() const { return m_hole; }
    // What the panel shows (its mask): never any pixel of the hole.
    QRegion shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_translucent;
    QRect m_hole;
};

} // namespace tarnwick
