#pragma once

#include <QWidget>

class QLabel;

namespace tarnwick {

class LevelBars;

// The control bar's microphone: its symbol (crossed out in orange while the microphone
// sends only silence) and five level bars.
class MicrophoneMeter final : public QWidget {
    Q_OBJECT

public:
    static inline const QList<qreal> barHeights{5, 7, 9, 11, 13};

    explicit MicrophoneMeter(QWidget* parent = nullptr);

    void show(float level, bool silent);
    bool isSilent() const { return m_silent; }
    LevelBars* bars() const { return m_bars; }

private:
    void showSymbol();

    QLabel* m_symbol;
    LevelBars* m_bars;
    bool m_silent = false;
};

} // namespace tarnwick
