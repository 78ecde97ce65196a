#pragma once

#include "KestrinKit/KestrinSystem/PermissionStatus.h"
#include "KestrinKit/KestrinSystem/SystemPermission.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace kestrin {

class PermissionsMonitor;
class PillButton;

// One privacy permission in an onboarding card: its state, its name and why it is wanted,
// then "Allowed", or a button that asks for it ("Allow") or, once asked and refused, opens
// its settings ("Open Settings"). Follows the monitor's statuses.
class PermissionRow : public QWidget {
    Q_OBJECT

public:
    using WasRequested = std::function<bool(SystemPermission)>;

    PermissionRow(SystemPermission permission, const QString& why, PermissionsMonitor* monitor,
                  WasRequested wasRequested, QWidget* parent = nullptr);

    PermissionStatus shownStatus() const { return m_shown; }
    QLabel* allowedLabel() const { return m_allowed; }
    PillButton* button() const { return m_button; }

private:
    void refresh();

    SystemPermission m_permission;
    QPointer<PermissionsMonitor> m_monitor;
    WasRequested m_wasRequested;
    PermissionStatus m_shown = PermissionStatus::notDetermined;
    QLabel* m_glyph;
    QLabel* m_allowed;
    PillButton* m_button;
};

} // namespace kestrin
