#pragma once

#include "Tarnwick/Desktop/CoverWindow.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace tarnwick {

class XcbConnection;

// Covers the desktop's icons without touching them: one window per screen, below every
// ordinary window, showing the wallpaper (the root window's background picture) or a
// plain colour. While covered it follows the screens: a screen added, removed or moved
// rebuilds the cover. Main thread only.
class DesktopIconCover : public QObject, public DesktopIconHiding {
    Q_OBJECT

public:
    struct Style {
        HistorySettings::DesktopCover cover = HistorySettings::DesktopCover::wallpaper;
        QString color = QStringLiteral("#1E1E1E");
        bool operator==(const Style&) const = default;
    };

    // `x` is a connection to the application's own display.
    explicit DesktopIconCover(const XcbConnection& x, QObject* parent = nullptr);
    ~DesktopIconCover() override;

    bool isHidden() const override { return !m_windows.empty(); }
    QList<quint32> coverWindowIDs() const override;
    void hide(HistorySettings::DesktopCover cover, const QString& color) override;
    void show() override;

private:
    void rebuild();
    void followScreens();
    void watch(QScreen* screen);

    const XcbConnection& m_x;
    std::vector<std::unique_ptr<CoverWindow>> m_windows;
    Style m_style;
    // Context of the screen connections while covered: deleting it ends them all.
    std::unique_ptr<QObject> m_screensObserver;
    // A change of screens arrives as several signals; they make one rebuild.
    QTimer m_screensChanged;
    AppLog m_log{LogCategory::app};
};

} // namespace tarnwick
