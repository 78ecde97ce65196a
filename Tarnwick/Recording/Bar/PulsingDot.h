#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tarnwick {

// The control bar's red dot, breathing while the recording runs and a steady grey while
// it is paused.
class PulsingDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 8;

    explicit PulsingDot(QWidget* parent = nullptr);

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    QColor color() const;
    qreal opacity() const;
    bool isBreathing() const { return m_breath.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void breathe();

    bool m_paused = false;
    int m_step = 20;  // the opacity last painted, in twentieths
    QVariantAnimation m_breath;
};

} // namespace tarnwick
