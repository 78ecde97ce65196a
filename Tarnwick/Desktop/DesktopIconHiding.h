#pragma once

#include "Tarnwick/Core/Settings/HistorySettings.h"

#include <QList>
#include <QString>

namespace tarnwick {

// Hides the desktop's icons for clean screenshots and recordings, and shows them again.
class DesktopIconHiding {
public:
    virtual ~DesktopIconHiding() = default;

    // A cover is up.
    virtual bool isHidden() const = 0;
    // The X window ids of the cover windows, which a recording must keep in the picture.
    virtual QList<quint32> coverWindowIDs() const = 0;
    // `color` is #RRGGBB text.
    virtual void hide(HistorySettings::DesktopCover cover, const QString& color) = 0;
    virtual void show() = 0;

    void cover(const HistorySettings& settings) { hide(settings.desktopCover, settings.coverColor); }
};

// For a run that never covers the desktop.
class NoDesktopCover final : public DesktopIconHiding {
public:
    bool isHidden() const override { return false; }
    QList<quint32> coverWindowIDs() const override { return {}; }
    void hide(HistorySettings::DesktopCover, const QString&) override { }
    void show() override { }
};

} // namespace tarnwick
