#pragma once

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QIcon>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrin {

// A short passive notice near the bottom centre of the screen under the mouse: it never
// takes the focus, lets clicks through, fades in and out where a compositor runs, and
// lives longer the longer its detail is. At most one is on screen: a new one replaces the
// shown one at once. Each one is announced once to assistive technologies. Main thread.
class Toast {
public:
    static constexpr std::chrono::milliseconds fadeIn{150};
    static constexpr std::chrono::milliseconds fadeOut{300};
    static constexpr int distanceFromBottom = 60;

    // `symbol` names the symbol ("checkmark.circle.fill") and chooses its tint; `icon` is its
    // picture. An empty detail means no second line. Returns at once; the toast's life runs
    // on the sleeper, which must outlive it.
    static void show(const QString& title, const QString& detail, const QString& symbol, const QIcon& icon = {},
                     Sleeper& sleeper = Sleeper::monotonic());
    // Its top-left in Qt's screen coordinates, for its size; nothing where no place is out of
    // what the capture takes.
    using Placing = std::function<std::optional<QPoint>(QSize)>;
    // As show(), at the place given and as part of a capture under way: a capture that keeps
    // our panels off the screen does not hold it back, so the place must stay out of what
    // the capture takes. Without a place it is an ordinary toast, which waits for the end of
    // the capture. The owner ends its part in the capture (panel().setPartOfCapture(false))
    // when the capture ends: from then on other captures set it aside.
    static std::weak_ptr<const Toast> showAt(const Placing& placing, const QString& title, const QString& detail,
                                             const QString& symbol, const QIcon& icon = {},
                                             Sleeper& sleeper = Sleeper::monotonic());

    // 2.2 s plus 35 ms per character of the detail, at most 7 s.
    static std::chrono::milliseconds life(const QString& detail);
    // The title, or the title, ". " and the detail.
    static QString announcement(const QString& title, const QString& detail);

    // The toast on screen, if any.
    static std::shared_ptr<const Toast> current();

    ~Toast();
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;

    FloatingPanel& panel() const { return *m_panel; }
    std::chrono::milliseconds lifeTime() const { return m_life; }

private:
    // A toast can go from inside its panel's own animation.
    using LaterDeleter = FloatingPanel::LaterDeleter;

    Toast(std::unique_ptr<FloatingPanel, LaterDeleter> panel, std::chrono::milliseconds life);

    static std::shared_ptr<Toast> open(const Placing& placing, const QString& title, const QString& detail,
                                       const QString& symbol, const QIcon& icon, Sleeper& sleeper);
    static QCoro::Task<> live(std::shared_ptr<Toast> toast, Sleeper& sleeper);
    static void place(FloatingPanel& panel);

    std::unique_ptr<FloatingPanel, LaterDeleter> m_panel;
    std::chrono::milliseconds m_life;
};

} // namespace kestrin
