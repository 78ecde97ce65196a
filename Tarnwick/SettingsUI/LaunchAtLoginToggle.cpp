/*
 * Shows the state of a login-item service and passes the user's flips on to it. The switch does
 * not decide its own position: switchTo() asks the service, refresh() reads back what it reports,
 * and present() copies the members to the three child widgets. Anything that changes those members
 * has to end in present() for the change to be seen.
 */
#include "Tarnwick/SettingsUI/LaunchAtLoginToggle.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"
#include "Tarnwick/SettingsUI/SettingsText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {

LaunchAtLoginToggle::LaunchAtLoginToggle(LaunchAtLoginControlling& launchAtLogin, QWidget* parent)
    : QWidget(parent)
    , m_launchAtLogin(launchAtLogin)
    , m_approval(new QPushButton(settingsText("Allow in the desktop's settings…")))
    , m_problemLabel(new QLabel)
{
    // The switch shows m_isOn; a flip asks the service, and what it answers is shown.
    m_switch = new kestrin::SwitchControl(kestrin::Binding<bool>{
        [this] { return m_isOn; },
        [this](const bool& on) { switchTo(on); },
        {},
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_switch, 0, Qt::AlignRight);
    layout->addWidget(m_approval, 0, Qt::AlignRight);
    layout->addWidget(m_problemLabel, 0, Qt::AlignRight);
    m_approval->setFlat(true);
    m_approval->setFont(kestrin::SettingsStyle::font(11));
    m_approval->setCursor(Qt::PointingHandCursor);
    connect(m_approval, &QPushButton::clicked, this, [this] { m_launchAtLogin.openSystemSettings(); });
    m_problemLabel->setFont(kestrin::SettingsStyle::font(11));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setAlignment(Qt::AlignRight);
    m_problemLabel->setMaximumWidth(280);
    kestrin::SettingsStyle::setTextColor(m_problemLabel, kestrin::SettingsStyle::destructive());
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    // Comes last because present() touches the switch, the button and the label, which must exist
    // by then.
    refresh();
}

QString LaunchAtLoginToggle::refusalText()
{
    return settingsText("The desktop did not allow it. Check that the autostart folder (~/.config/autostart) can be "
                        "written.");
}

void LaunchAtLoginToggle::refresh()
{
    m_needsApproval = m_launchAtLogin.needsApproval();
    // A request still waiting for approval counts as on, so the switch stays on with the approval
    // button beneath it.
    m_isOn = m_launchAtLogin.isEnabled() || m_needsApproval;
    present();
}

void LaunchAtLoginToggle::switchTo(bool on)
{
    const bool reached = m_launchAtLogin.setEnabled(on);
    // A pending approval is no refusal: if on is true, setEnabled returns false and needsApproval
    // is true, the problem is cleared and the button shows instead. refresh() leaves m_problem
    // alone, so a refusal stays until the next flip.
    if (reached != on && !m_launchAtLogin.needsApproval())
        m_problem = refusalText();
    else
        m_problem.reset();
    refresh();
}

void LaunchAtLoginToggle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void LaunchAtLoginToggle::present()
{
    {
        // Blocks the switch's signals so that showing a state is not taken for a flip by the user.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_isOn);
    }
    m_switch->update();
    m_approval->setVisible(m_needsApproval);
    m_problemLabel->setText(m_problem.value_or(QString()));
    m_problemLabel->setVisible(!m_needsApproval && m_problem.has_value());
}

} // namespace tarnwick
