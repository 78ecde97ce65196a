#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"

#include <QCoro/QCoroTask>

#include <QPointer>

namespace kestrin {
class PermissionRow;
class RowHint;
} // namespace kestrin

namespace tarnwick {

class OnboardingModel;

// The screen-recording permission. When the tour opened without it, the page looks for it
// at once and then every second while it is on screen, and says when it has been granted
// since: it takes effect after a relaunch.
class ScreenRecordingStep : public kestrin::OnboardingPage {
    Q_OBJECT

public:
    explicit ScreenRecordingStep(OnboardingModel& model, QWidget* parent = nullptr);

    bool grantedNow() const { return m_grantedNow; }
    bool isPolling() const { return m_polling; }
    kestrin::PermissionRow* permissionRow() const { return m_row; }
    kestrin::RowHint* relaunchHint() const { return m_hint; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> poll(QPointer<ScreenRecordingStep> self);
    void check();

    OnboardingModel& m_model;
    kestrin::PermissionRow* m_row;
    kestrin::RowHint* m_hint;
    bool m_grantedNow = false;
    bool m_polling = false;
};

} // namespace tarnwick
