/*
 * Builds a settings page as one centred column of labels, buttons, an uninstall card and, on
 * request, a switch for automatic update checks. The action buttons do no work themselves: a click
 * hands its action to the perform callback, and refresh() asks the can-perform callback which
 * buttons to enable. The constructor creates the fixed widgets and then calls refresh();
 * addAutomaticChecks() slips two more widgets into the finished column and calls it again. Each
 * show event also refreshes, so the buttons match what the application can do when the page is
 * opened.
 */
#include "Tarnwick/SettingsUI/AboutPane.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinSettingsUI/CentredColumnLayout.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"
#include "KestrinKit/KestrinSettingsUI/UninstallSection.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SharedUI/ActionTitles.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// Shared by the column, the uninstall card and the automatic checks row, so changing it moves
// their edges together.
constexpr int aboutColumnWidth = 480;

} // namespace

AboutPane::AboutPane(Perform perform, CanPerform canPerform, QString historyFolder, QWidget* parent)
    : QWidget(parent)
    , m_perform(std::move(perform))
    , m_canPerform(std::move(canPerform))
    , m_historyFolder(std::move(historyFolder))
{
    // A plain child QWidget leaves its background to its parent unless auto-fill is on, and
    // auto-fill paints with the palette's Window role, which is why the colour goes there.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kestrin::SettingsStyle::pageBackground(palette()));
    setPalette(background);

    const kestrin::AppInfo& info = kestrin::AppInfo::main();
    // The labels and buttons here are created without a parent; adding them to the column's layout
    // below makes the stack widget own them.
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(80, 80));
    icon->setFixedSize(80, 80);
    // QIcon::pixmap() does not enlarge an icon, so one that only exists at 48 pixels comes back as
    // 48 and is stretched here to fill the 80 pixel label.
    icon->setScaledContents(true);
    auto* name = new QLabel(appName(info));
    name->setFont(kestrin::SettingsStyle::font(22, QFont::DemiBold));
    auto* versionLine = new QLabel(settingsText("Version %1").arg(version(info)));
    kestrin::SettingsStyle::setTextColor(versionLine, kestrin::SettingsStyle::secondary(palette()));
    versionLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_history = new kestrin::PillButton(settingsText("Show Capture History Folder"));
    connect(m_history, &QAbstractButton::clicked, this, [this] {
        // Nothing opens when there is no history yet.
        if (QFileInfo(m_historyFolder).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_historyFolder));
    });
    m_whatsNew = actionButton(AppAction::showWhatsNew());
    m_updates = actionButton(AppAction::checkForUpdates());
    m_tour = actionButton(AppAction::restartOnboarding());
    m_tour->setToolTip(settingsText(
        "The welcome tour from its first screen: permissions, shortcuts, what happens after a capture"));
    m_uninstall = new kestrin::UninstallSection;
    m_uninstall->setMaximumWidth(aboutColumnWidth);

    // The stack is a column of its own width, centred: a wrapped line in it is measured at
    // the width it is given, so every line of it shows.
    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    // Kept so that addAutomaticChecks() can insert rows after the column is built.
    m_column = column;
    column->setSpacing(14);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);
    // An item aligned in the layout keeps the width of its own size hint. The uninstall card is
    // added without alignment, so it can fill the column's width.
    for (QWidget* item : std::initializer_list<QWidget*>{icon, name, versionLine, m_history, m_whatsNew, m_updates, m_tour})
        column->addWidget(item, 0, Qt::AlignHCenter);
    column->addWidget(m_uninstall);
    column->addStretch(1);
    new kestrin::CentredColumnLayout(stack, aboutColumnWidth, this);
    // Has to come last: refresh() uses the action buttons and the uninstall card without null
    // checks.
    refresh();
}

void AboutPane::addAutomaticChecks(const QString& title, const QString& hint, kestrin::Binding<bool> isOn,
                                   std::function<QString()> whyOff)
{
    // A second call changes nothing: the first title, binding and reason function stay in place.
    if (m_automaticChecks)
        return;
    m_automaticChecks = new kestrin::ToggleRow(title, hint, std::move(isOn));
    m_automaticChecks->setMaximumWidth(aboutColumnWidth);
    // The reason line is later inserted at this same index and pushes the switch down. With the
    // update button at index 6, the switch goes in at 7, then the line takes 7 and the switch
    // moves to 8, above the tour button.
    m_column->insertWidget(m_column->indexOf(m_updates) + 1, m_automaticChecks);
    m_whyUpdatesOff = std::move(whyOff);
    m_updatesOff = new QLabel;
    m_updatesOff->setObjectName(QStringLiteral("updatesOffLine"));
    m_updatesOff->setWordWrap(true);
    m_updatesOff->setAlignment(Qt::AlignHCenter);
    kestrin::SettingsStyle::setTextColor(m_updatesOff, kestrin::SettingsStyle::secondary(palette()));
    // The column's whole width: a line aligned in the layout would be as narrow as its hint
    // but as tall as the column's width asks, and lose its last lines.
    m_column->insertWidget(m_column->indexOf(m_updates) + 1, m_updatesOff);
    // Sets the visibility of both new widgets and the text of the reason line at once, without
    // waiting for the next show event.
    refresh();
}

// Returns a button without a parent, which the caller must place in a layout. The click handler
// holds its own copy of the action, because the reference may be to a temporary that is gone after
// this call.
kestrin::PillButton* AboutPane::actionButton(const AppAction& action)
{
    auto* button = new kestrin::PillButton(ActionTitles::title(action));
    connect(button, &QAbstractButton::clicked, this, [this, action] {
        if (m_perform)
            m_perform(action);
    });
    return button;
}

// Each missing part is replaced separately: short version "1.4" with an empty build number gives
// "1.4 (?)".
QString AboutPane::version(const kestrin::AppInfo& info)
{
    const auto part = [](const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    return part(info.shortVersion) + QStringLiteral(" (") + part(info.buildNumber) + QLatin1Char(')');
}

QString AboutPane::appName(const kestrin::AppInfo& info)
{
    return info.bundleName.isEmpty() ? QStringLiteral("Brackwen") : info.bundleName;
}

void AboutPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void AboutPane::refresh()
{
    // Both callbacks must be set. Without a perform callback the buttons stay disabled even if the
    // other one would say yes, since a click could do nothing.
    const auto can = [this](const AppAction& action) { return m_perform && m_canPerform && m_canPerform(action); };
    m_whatsNew->setEnabled(can(AppAction::showWhatsNew()));
    const bool checks = can(AppAction::checkForUpdates());
    m_updates->setEnabled(checks);
    if (m_automaticChecks)
        m_automaticChecks->setVisible(checks);
    // A greyed button alone does not say that this build cannot check at all.
    const QString whyOff = !checks && m_whyUpdatesOff ? m_whyUpdatesOff() : QString();
    // While checks are possible the reason function is not called and the text is empty, which
    // also clears a tooltip left by an earlier refresh.
    m_updates->setToolTip(whyOff);
    // The line exists only after addAutomaticChecks(). It is hidden when there is no reason to
    // give, so it leaves no gap in the column.
    if (m_updatesOff) {
        m_updatesOff->setText(whyOff);
        m_updatesOff->setVisible(!whyOff.isEmpty());
    }
    m_tour->setEnabled(can(AppAction::restartOnboarding()));
    m_uninstall->refresh();
}

} // namespace tarnwick
