/*
 * Builds the bar from a left group and an action group held by a row layout, plus a mode switch
 * that the layout does not manage. Session changes arrive through sync(), which swaps the two
 * action sets and places the switch again. Clicks leave through the closures of EditorActions,
 * onZoom or the session itself. Moves and resizes of the side groups come in through the event
 * filter, so the switch keeps its distance whoever moves them.
 */
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/Bars/HistoryButtons.h"
#include "Tarnwick/Editor/Styles/Bars/ModeSwitch.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// The layout reparents each view to the box, so views may be passed in without a parent and are
// then owned by it.
QWidget* stack(const QList<QWidget*>& views, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* view : views)
        row->addWidget(view, 0, Qt::AlignVCenter);
    return box;
}

// A push button that runs a closure; prominent ones are drawn in the accent colour.
QPushButton* closureButton(const QString& title, std::function<void()> run, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // The button is also the connection's context, so the closure goes away with it. An empty
    // closure makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [run = std::move(run)] {
        if (run)
            run();
    });
    if (prominent) {
        QPalette colors = button->palette();
        colors.setColor(QPalette::Button, colors.color(QPalette::Highlight));
        colors.setColor(QPalette::ButtonText, colors.color(QPalette::HighlightedText));
        button->setPalette(colors);
    }
    return button;
}

} // namespace

BottomBar::BottomBar(EditorSession& session, EditorActions actions, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_actions(std::move(actions))
    , m_history(std::make_unique<HistoryButtons>(session))
    , m_modeSwitch(std::make_unique<ModeSwitch>(session))
    , m_dragHandle(std::make_unique<DragHandle>(session.base()))
{
    m_dragHandle->fileProvider = m_actions.dragFile;

    m_zoom = new QPushButton(QStringLiteral("100%"), this);
    m_zoom->setFlat(true);
    m_zoom->setFocusPolicy(Qt::NoFocus);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.85);
    m_zoom->setFont(digits);
    // As wide as the widest title it shows, so that the bar does not shift while zooming.
    m_zoom->setFixedWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("0000%")) + 16);
    QPalette secondary = m_zoom->palette();
    QColor text = secondary.color(QPalette::ButtonText);
    // Dimmed through alpha rather than a fixed grey, so the text keeps the hue of the palette it
    // was taken from.
    text.setAlphaF(0.6f);
    secondary.setColor(QPalette::ButtonText, text);
    m_zoom->setPalette(secondary);
    m_zoom->setToolTip(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Zoom to Fit or Actual Size")));
    connect(m_zoom, &QPushButton::clicked, this, [this] {
        if (onZoom)
            onZoom();
    });

    m_marksActions = stack({new GlassGroup(shareButtons(m_actions, *m_dragHandle)),
                            closureButton(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Save")), m_actions.save,
                                          true, nullptr)},
                           this);
    // The closures hold a guarded pointer, so a click after the session is gone does nothing.
    QPointer<EditorSession> weak = m_session;
    m_pictureActions = stack({closureButton(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cancel")),
                                            [weak] {
                                                if (weak)
                                                    weak->cancelPicture();
                                            },
                                            false, nullptr),
                              closureButton(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Done")),
                                            [weak] {
                                                if (weak)
                                                    weak->finishPicture();
                                            },
                                            true, nullptr)},
                             this);

    m_left = stack({new GlassGroup({m_history->undo(), m_history->redo()}), m_zoom}, this);
    // Both action sets live in one group and sync() shows one at a time. The layout skips the
    // hidden one, so the group is only as wide as the visible set.
    m_actionsGroup = stack({m_marksActions, m_pictureActions}, this);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(margin, 0, margin, 0);
    m_row->setSpacing(8);
    m_row->addWidget(m_left, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    m_row->addWidget(m_actionsGroup, 0, Qt::AlignVCenter);
    // The switch follows the side groups wherever the row's layout puts them.
    m_left->installEventFilter(this);
    // Both groups must exist before this, and before sync() below, which reads their geometry.
    m_actionsGroup->installEventFilter(this);
    // Placed by hand: centred when there is room, else beside the left group.
    m_modeSwitch->control()->setParent(this);
    setFixedHeight(barHeight);
    // Comes last because it uses the history, the switch and both action sets; it also gives the
    // switch its first position.
    sync();
}

// Defined here, where the classes held by unique_ptr are complete; the header only declares them.
BottomBar::~BottomBar() = default;

// Needs no bar: the callbacks are copied from the actions, and the new buttons have no parent
// until a layout adopts them. The handle supplies its own button, so it has to outlive its use in
// the group.
QList<QWidget*> BottomBar::shareButtons(const EditorActions& actions, DragHandle& handle)
{
    auto* copy = new CapsuleButton(QStringLiteral("doc.on.doc"), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Copy")));
    copy->onClick = actions.copy;
    // The shortcut stays in the tooltip whatever the translation.
    auto* pin = new CapsuleButton(QStringLiteral("pin"),
                                  editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pin to Screen")) + QStringLiteral(" (")
                                      + QKeySequence(Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText) + u')');
    pin->onClick = actions.pin;
    return {static_cast<QWidget*>(handle.button()), copy, pin};
}

void BottomBar::sync()
{
    m_history->sync();
    m_modeSwitch->sync();
    // Without a session the bar falls back to the annotating actions.
    const bool picture = m_session && m_session->mode() == EditorMode::picture;
    m_marksActions->setVisible(!picture);
    m_pictureActions->setVisible(picture);
    // The swap changes the group's width, but the row's layout runs only later. Resizing now lets
    // placeModeSwitch() work with the new width; when the layout moves the group afterwards, the
    // event filter places the switch again.
    m_actionsGroup->adjustSize();
    updateGeometry();
    placeModeSwitch();
}

void BottomBar::show(double magnification)
{
    // Rounded to the nearest whole percent: 0.667 gives "67%".
    m_zoom->setText(QString::number(std::lround(magnification * 100)) + u'%');
}

QSize BottomBar::minimumSizeHint() const
{
    // The switch is outside the layout, so its width has to be added by hand. With groups of 140
    // and 200 and a switch of 120 this gives 140 + 120 + 200 + 4 × 12 = 508.
    const int control = m_modeSwitch->control()->sizeHint().width();
    return {margin + m_left->sizeHint().width() + margin + control + margin + m_actionsGroup->sizeHint().width() + margin,
            barHeight};
}

QSize BottomBar::sizeHint() const
{
    return minimumSizeHint();
}

bool BottomBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeModeSwitch();
    // The base answers false, so the groups still receive the events watched here.
    return QWidget::eventFilter(watched, event);
}

void BottomBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The centre depends on the bar's width, which can change while the left group stays where it
    // is.
    placeModeSwitch();
}

void BottomBar::placeModeSwitch()
{
    QWidget* control = m_modeSwitch->control();
    const QSize size = control->sizeHint();
    // Centred, but never within 12 of either side group; the left group wins a tie.
    const int lowest = m_left->geometry().right() + 1 + margin;
    // The last x that leaves the margin before the action group. With the left group at 12 to 152,
    // a switch of 120 and actions of 200, a bar 800 wide gives lowest 164, highest 456 and centre
    // 340, so x is 340. At 520 wide, highest is 176 and centre 200, so x is 176. At 508, lowest
    // and highest meet at 164.
    const int highest = m_actionsGroup->geometry().left() - margin - size.width();
    const int x = std::max(lowest, std::min(highest, (width() - size.width()) / 2));
    control->setGeometry(x, (barHeight - size.height()) / 2, size.width(), size.height());
    // Reparenting in the constructor hides a widget, so it has to be shown explicitly.
    control->show();
}

} // namespace tarnwick
