#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tarnwick {

class CountdownModel;

// The countdown's disc: the seconds left in large digits above "Click to cancel", inside a
// white ring that drains once around over the whole countdown. A click on the disc cancels.
class CountdownView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 168;
    static constexpr int inset = 14;

    // The model must outlive the view.
    CountdownView(CountdownModel& model, bool translucent, QWidget* parent = nullptr);

    // The drawn part of the ring, from 1 (full) to 0.
    qreal progress() const { return m_progress; }
    const CountdownModel& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restartRing();
    bool onDisc(const QPointF& point) const;

    CountdownModel& m_model;
    bool m_translucent;
    qreal m_progress = 1;
    QVariantAnimation m_ring;
};

} // namespace tarnwick
