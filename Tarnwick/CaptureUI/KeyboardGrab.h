#pragma once

#include "Tarnwick/Platform/System/AppLog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QWidget;

namespace tarnwick {

// Holds the whole keyboard for one widget while it lives, so that its keys reach it
// whatever window has the focus. The grab fails while the window is not mapped yet or
// while another client holds the keyboard (the hot-key daemon that started us, until the
// key is released): it is tried again until it holds or the retry time, counted from the
// window's exposure, is over. Main thread only.
class KeyboardGrab final : public QObject {
    Q_OBJECT

public:
    // As long as a hot key is held down on purpose: the daemon lets go as it is released.
    static constexpr std::chrono::milliseconds retryTime{1000};
    static constexpr std::chrono::milliseconds retryStep{10};

    explicit KeyboardGrab(QWidget* widget);
    ~KeyboardGrab() override;

    bool isHeld() const { return m_held; }

signals:
    void held();
    // The retry time is over and the grab never held.
    void failed();

private:
    void attempt();

    QPointer<QWidget> m_widget;
    QTimer m_retry;
    QElapsedTimer m_clock;
    bool m_held = false;
    AppLog m_log{LogCategory::overlay};
};

} // namespace tarnwick
