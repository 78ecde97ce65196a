/*
 * Asks for video, GIF or cancel in a small floating panel and hands the answer to a waiting
 * coroutine. The constructor builds the panel without showing it; choose() places and shows it,
 * grabs the keyboard and suspends until done() answers. Buttons and keys both end in done(), where
 * the first choice wins and stays in m_choice. From then on choose() returns it at once, ready()
 * stays silent and apply() works from it.
 */
#include "Tarnwick/Recording/RecordingPrompt.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/KeyboardGrab.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"
#include "Tarnwick/SharedUI/PanelPlacement.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <utility>


namespace tarnwick {

namespace {

QString tr(const char* key)
{
    return QCoreApplication::translate("Tarnwick_Recording", key);
}

constexpr double gap = 14;
constexpr double inset = 24;

} // namespace

// The prompt's content: its keys go to the prompt.
class RecordingPrompt::Keys final : public QWidget {
public:
    explicit Keys(RecordingPrompt& prompt) : m_prompt(prompt) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_prompt.done(RecordingChoice::video);
            return;
        case Qt::Key_Escape:
            m_prompt.done(RecordingChoice::cancelled);
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    RecordingPrompt& m_prompt;
};

RecordingPrompt::RecordingPrompt(int width, int height, const RecordingSettings& settings, VisibleFrame visibleFrame)
    : m_width(width),
      m_height(height),
      m_makesGIF(settings.recordsGIF),
      m_visibleFrame(std::move(visibleFrame)),
      m_panel(std::make_unique<kestrin::FloatingPanel>(QRect(), kestrin::WindowLevel::status,
                                                       kestrin::PanelBehaviour{.focusable = true, .shadow = true}))
{
    auto* content = new Keys(*this);
    content->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(12, 8, 12, 8);
    m_size = new QLabel(content);
    layout->addWidget(m_size);
    auto* record = new QPushButton(tr("Record"), content);
    record->setDefault(true);
    record->setToolTip(tr("Record (Return)"));
    auto* gif = new QPushButton(tr("GIF"), content);
    gif->setToolTip(tr("Record, then make a GIF"));
    auto* cancel = new QPushButton(tr("Cancel"), content);
    cancel->setToolTip(tr("Cancel (Escape)"));
    for (QPushButton* button : {record, gif, cancel}) {
        // Focus stays on the content when a button is clicked, so the keys keep going straight to
        // its keyPressEvent().
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    QObject::connect(record, &QPushButton::clicked, content, [this] { done(RecordingChoice::video); });
    QObject::connect(gif, &QPushButton::clicked, content, [this] { done(RecordingChoice::gif); });
    QObject::connect(cancel, &QPushButton::clicked, content, [this] { done(RecordingChoice::cancelled); });
    m_panel->setContent(content);
    m_panel->setCornerRadius(8);
    showSize();
}

RecordingPrompt::~RecordingPrompt()
{
    m_keyboardGrab.reset();
    if (m_panel)
        m_panel->orderOut();
}

void RecordingPrompt::warmUp()
{
    // The size is only sample text, and the frame function is not called because place() does not
    // run here. Asking for winId() below makes Qt create the native window.
    RecordingPrompt prompt(1920, 1080, RecordingSettings(), [](std::optional<quint32>) { return GlobalRect(); });
    prompt.panel().ensurePolished();
    prompt.panel().content()->ensurePolished();
    prompt.panel().winId();
}

void RecordingPrompt::showSize()
{
    m_size->setText(QStringLiteral("%1 × %2").arg(m_width).arg(m_height));
    // Takes the larger of both hints in each direction: 200 × 40 and 180 × 44 give 200 × 44. The
    // position is left to place().
    m_panel->resize(m_panel->sizeHint().expandedTo(m_panel->content()->sizeHint()));
}

void RecordingPrompt::setWidth(int width)
{
    m_width = width;
    showSize();
}

void RecordingPrompt::setHeight(int height)
{
    m_height = height;
    showSize();
}

// Touches recordsGIF alone. With GIF stored as off, pressing GIF writes true and Record writes
// false; before any choice the stored value is written back.
void RecordingPrompt::apply(RecordingSettings& settings) const
{
    // A cancelled set-up leaves the choice of GIF as it was.
    if (m_choice && *m_choice != RecordingChoice::cancelled)
        settings.recordsGIF = *m_choice == RecordingChoice::gif;
    else
        settings.recordsGIF = m_makesGIF;
}

// Without a rectangle the visible frame itself is the anchor; without a display the frame function
// is asked with no id.
void RecordingPrompt::place(std::optional<GlobalRect> near, std::optional<DisplayInfo> on, CoordinateSpace)
{
    const GlobalRect visible = m_visibleFrame(on ? std::optional(on->id) : std::nullopt);
    const GlobalRect anchor = near.value_or(visible);
    const QSize size = m_panel->size();
    const GlobalPoint origin = PanelPlacement::below(anchor, Size{double(size.width()), double(size.height())}, visible,
                                                     gap, inset);
    m_panel->move(OwnWindowsAside::screenRect(GlobalRect(origin.x, origin.y, 1, 1)).topLeft());
}

QCoro::Task<RecordingChoice> RecordingPrompt::choose(std::optional<GlobalRect> near, std::optional<DisplayInfo> on,
                                                     CoordinateSpace space)
{
    if (m_choice)
        co_return *m_choice;
    // The wait uses a copy living in the coroutine, so it does not read the member after
    // suspending. done() answers through m_answer, so the copies have to share one state.
    PendingAnswer<RecordingChoice> answer = m_answer;
    place(near, on, space);
    m_panel->orderFront();
    QWidget* content = m_panel->content();
    content->window()->activateWindow();
    content->setFocus(Qt::OtherFocusReason);
    m_keyboardGrab = std::make_unique<KeyboardGrab>(content);
    // Ready once the keys are ours; a grab that never holds (another program keeps the
    // keyboard) leaves the buttons, and readiness after a while.
    QObject::connect(m_keyboardGrab.get(), &KeyboardGrab::held, content, [this] { ready(); });
    // A hold gained before the connection above was made would go unheard, so the state is checked
    // as well.
    if (m_keyboardGrab->isHeld())
        ready();
    else
        QTimer::singleShot(KeyboardGrab::retryTime * 2, content, [this] { ready(); });
    co_return co_await answer;
}

// Can be reached from both the held signal and the timer. The exchange empties m_onReady before
// the call, so the callback runs once, and not at all after a choice.
void RecordingPrompt::ready()
{
    if (m_onReady && !m_choice)
        std::exchange(m_onReady, {})();
}

// Records the choice first, so a second click, key or nested call returns at the top. The answer
// comes last: the grab is released and the panel hidden before the waiting choose() can go on.
void RecordingPrompt::done(RecordingChoice choice)
{
    if (m_choice)
        return;
    m_choice = choice;
    m_keyboardGrab.reset();
    m_panel->orderOut();
    m_answer.answerer()(choice);
}

} // namespace tarnwick
