#pragma once

#include <QAbstractButton>

#include <optional>

namespace tarnwick {

// The capsule with the chosen microphone: its symbol, its name cut at 140 points and,
// while a level is given, four level bars. Pressing it opens its menu.
class MicrophoneChip final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int nameWidth = 140;
    static inline const QList<qreal> barHeights{4, 7, 10, 6};

    explicit MicrophoneChip(QWidget* parent = nullptr);

    void show(const QString& name, bool isOn, std::optional<float> level);
    QString name() const { return m_name; }
    bool isOn() const { return m_isOn; }
    std::optional<float> level() const { return m_level; }
    // The name as drawn, with an ellipsis when cut.
    QString shownName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    bool m_isOn = false;
    std::optional<float> m_level;
};

} // namespace tarnwick
