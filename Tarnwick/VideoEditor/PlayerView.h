#pragma once

#include <QWidget>

namespace tarnwick {

class MoviePlaying;

// The movie surface: the player's picture, whole and letter-boxed on black. It tells the
// player its size in pixels, so that pictures are decoded at the size they are shown.
class PlayerView final : public QWidget {
    Q_OBJECT

public:
    explicit PlayerView(MoviePlaying& player, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MoviePlaying& m_player;
};

} // namespace tarnwick
