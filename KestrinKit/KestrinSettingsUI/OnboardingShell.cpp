/*
 * Builds the onboarding window's frame around an OnboardingFlow and redraws it from the flow's
 * signals. Sidebar rows and the back button only ask the flow to move; indexChanged then leads to
 * showStep(), which replaces the page, updates the counter and refreshes sidebar and buttons. The
 * flow is held as a plain pointer and used unchecked, so it has to stay alive while the shell is
 * in use.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingShell.h"

#include "KestrinKit/KestrinSettingsUI/AppHeader.h"
#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingNextButton.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingStepRow.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrin {

namespace {

// Name of the dynamic property that answerReturn() sets and returnButton() looks for.
constexpr const char* returnProperty = "kestrinAnswersReturn";

} // namespace

OnboardingShell::OnboardingShell(OnboardingFlow* flow, Content content, Buttons buttons, QWidget* parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_makeContent(std::move(content))
    , m_makeButtons(std::move(buttons))
    , m_main(new QVBoxLayout)
    , m_contentBox(new QVBoxLayout)
    , m_back(new PillButton(kitText("Back")))
    , m_counter(new QLabel)
    , m_buttonRow(new QHBoxLayout)
{
    setFixedSize(shellSize);
    setAutoFillBackground(false);

    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, SettingsStyle::primary(palette(), 0.08));
    divider->setPalette(dividerPalette);

    m_counter->setFont(SettingsStyle::font(11));
    SettingsStyle::setTextColor(m_counter, SettingsStyle::tertiary(palette()));
    m_buttonRow->setSpacing(8);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 14, 28, 24);
    footer->addWidget(m_back);
    footer->addStretch(1);
    footer->addWidget(m_counter);
    footer->addStretch(1);
    footer->addLayout(m_buttonRow);
    // The inset belongs to the box, not the page: a scroll area's own margins are reset by
    // its frame whenever the style changes.
    m_contentBox->setContentsMargins(28, 14, 28, 0);
    m_main->setContentsMargins(0, 0, 0, 0);
    m_main->setSpacing(0);
    m_main->addLayout(m_contentBox, 1);
    m_main->addLayout(footer);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSidebar());
    layout->addWidget(divider);
    layout->addLayout(m_main, 1);

    auto* returnKey = new QAction(this);
    returnKey->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // Window context lets the keys work without focus on the shell itself.
    returnKey->setShortcutContext(Qt::WindowShortcut);
    connect(returnKey, &QAction::triggered, this, &OnboardingShell::pressReturn);
    addAction(returnKey);

    connect(m_back, &QAbstractButton::clicked, m_flow, &OnboardingFlow::back);
    connect(m_flow, &OnboardingFlow::indexChanged, this, &OnboardingShell::showStep);
    // go() changes the index before the furthest step, so showStep() still sees the old furthest
    // value on a first visit; this second refresh corrects the rows.
    connect(m_flow, &OnboardingFlow::furthestChanged, this, &OnboardingShell::refreshSidebar);
    // The flow emits nothing for the step it starts on, so the first page is shown by hand.
    showStep();
}

OnboardingShell::OnboardingShell(OnboardingFlow* flow, std::function<void()> onFinish, Content content, QWidget* parent)
    : OnboardingShell(
          flow, std::move(content),
          [flow, onFinish = std::move(onFinish)]() -> QList<QAbstractButton*> {
              // Runs at each refresh, so every button gets its own copy of onFinish.
              return {new OnboardingNextButton(flow, onFinish)};
          },
          parent)
{
}

void OnboardingShell::answerReturn(QAbstractButton* button)
{
    button->setProperty(returnProperty, true);
}

QWidget* OnboardingShell::makeSidebar()
{
    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    auto* header = new AppHeader(kitText("First Setup"));
    header->setContentsMargins(8, 6, 8, 14);
    column->addWidget(header);
    const QList<OnboardingStep>& steps = m_flow->steps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new OnboardingStepRow(steps[i]);
        // Each row keeps its own index; go() still checks it against the range and canOpen.
        connect(row, &QAbstractButton::clicked, this, [this, i] { m_flow->go(i); });
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addStretch(1);
    return sidebar;
}

void OnboardingShell::showStep()
{
    // The old page and buttons may be the senders of this very move: they go later.
    if (m_content) {
        // Hidden at once, since deleteLater() waits for the event loop and the old page would
        // otherwise share the box with the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = m_makeContent ? m_makeContent() : new QWidget;
    m_contentBox->addWidget(m_content, 1);

    const int index = m_flow->index();
    m_back->setVisible(index != 0 && m_flow->canGoBack(index));
    // The index counts from 0: index 1 of 4 steps reads "Step 2 of 4".
    m_counter->setText(kitText("Step %1 of %2").arg(index + 1).arg(m_flow->steps().size()));
    refreshSidebar();
    refreshButtons();
}

void OnboardingShell::refreshSidebar()
{
    const int index = m_flow->index();
    for (int i = 0; i < m_rows.size(); ++i) {
        // The flags mean reached, current and passed. At index 2 with furthest 3, row 1 gets true,
        // false, true and row 3 gets true, false, false.
        m_rows[i]->setState(i <= m_flow->furthest(), i == index, i < index);
        m_rows[i]->setEnabled(m_flow->isReachable(i));
    }
}

void OnboardingShell::refreshButtons()
{
    for (const QPointer<QAbstractButton>& button : std::as_const(m_buttons)) {
        // The pointer is null when a button was already deleted elsewhere.
        if (button) {
            button->hide();
            button->deleteLater();
        }
    }
    // Emptied before the factory runs, so buttons() cannot return the outgoing ones during that
    // call.
    m_buttons.clear();
    const QList<QAbstractButton*> made = m_makeButtons ? m_makeButtons() : QList<QAbstractButton*>();
    for (QAbstractButton* button : made) {
        m_buttonRow->addWidget(button);
        m_buttons.append(button);
    }
}

QList<QAbstractButton*> OnboardingShell::buttons() const
{
    QList<QAbstractButton*> shown;
    for (const QPointer<QAbstractButton>& button : m_buttons)
        if (button)
            shown.append(button);
    return shown;
}

QAbstractButton* OnboardingShell::returnButton() const
{
    const QList<QAbstractButton*> shown = buttons();
    // Searched from the end: when several buttons are marked, the last one in the row answers.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        if ((*it)->property(returnProperty).toBool())
            return *it;
    return nullptr;
}

void OnboardingShell::pressReturn()
{
    QAbstractButton* button = returnButton();
    // A disabled button swallows the key press; no other marked button is tried.
    if (button && button->isEnabled())
        button->click();
}

void OnboardingShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The two fills meet at x = 210 and leave 570 of the 780 pixels to the page side, where the
    // divider covers the first column.
    painter.fillRect(QRect(0, 0, sidebarWidth, height()), SettingsStyle::sidebarBackground(palette()));
    painter.fillRect(QRect(sidebarWidth, 0, width() - sidebarWidth, height()), SettingsStyle::pageBackground(palette()));
}

} // namespace kestrin
