#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kestrin {
class SwitchControl;
}

namespace tarnwick {

class LaunchAtLoginControlling;

// The login-item switch: shows the desktop's real autostart state, asks the service when
// flipped, and says in red under the switch when the change was refused. Reads the state
// again whenever it is shown and whenever the application becomes active.
class LaunchAtLoginToggle : public QWidget {
    Q_OBJECT

public:
    explicit LaunchAtLoginToggle(LaunchAtLoginControlling& launchAtLogin, QWidget* parent = nullptr);

    void refresh();
    void switchTo(bool on);

    bool isOn() const { return m_isOn; }
    std::optional<QString> problem() const { return m_problem; }
    bool needsApproval() const { return m_needsApproval; }
    kestrin::SwitchControl* switchControl() const { return m_switch; }
    QLabel* problemLabel() const { return m_problemLabel; }
    QPushButton* approvalButton() const { return m_approval; }

    static QString refusalText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void present();

    LaunchAtLoginControlling& m_launchAtLogin;
    bool m_isOn = false;
    std::optional<QString> m_problem;
    bool m_needsApproval = false;
    kestrin::SwitchControl* m_switch;
    QPushButton* m_approval;
    QLabel* m_problemLabel;
};

} // namespace tarnwick
