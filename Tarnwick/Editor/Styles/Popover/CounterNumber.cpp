/*
 * Shows and edits one number of the session, either that of the selected counter or the start
 * number; which one is settled at construction and does not follow later selections. Typing and
 * the arrows both go through write() and then refresh(), so the field ends up with what the
 * session stored. The field's modified flag guards unfinished typing: refresh() skips the field
 * while it is set, so both paths clear it first.
 */
#include "Tarnwick/Editor/Styles/Popover/CounterNumber.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Popover/Caption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnwick {

namespace {

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setFixedSize(16, 12);
    // A click on an arrow does not take the focus from the field, so it does not end the editing
    // there.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

CounterNumber::CounterNumber(EditorSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_editsSelection(session.selectedCounterNumber().has_value())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_title = new QLabel(m_editsSelection ? editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Number"))
                                          : editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Start from")),
                         this);
    row->addWidget(m_title);
    row->addStretch(1);
    m_field = new QLineEdit(this);
    m_field->setFixedWidth(52);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setAccessibleName(m_title->text());
    row->addWidget(m_field);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    m_up = arrowButton(Qt::UpArrow, this);
    m_down = arrowButton(Qt::DownArrow, this);
    stepper->addWidget(m_up);
    stepper->addWidget(m_down);
    row->addLayout(stepper);
    column->addLayout(row);

    m_next = new QLabel(this);
    Caption::style(*m_next);
    column->addWidget(m_next);

    connect(m_field, &QLineEdit::editingFinished, this, &CounterNumber::commitTyped);
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    // The session's own changes arrive here too, so the row stays current when something else
    // alters the number.
    for (const auto signal : {&EditorSession::documentChanged, &EditorSession::selectionChanged,
                              &EditorSession::counterStartChanged})
        connect(&session, signal, this, &CounterNumber::refresh);
    refresh();
}

qint64 CounterNumber::value() const
{
    if (!m_session)
        return 1;
    // The selection can go away while the row still exists; it then reads as 1.
    if (m_editsSelection)
        return m_session->selectedCounterNumber().value_or(1);
    return m_session->counterStart();
}

void CounterNumber::refresh()
{
    if (!m_session)
        return;
    // Not under the user's typing.
    if (!m_field->isModified())
        m_field->setText(QLocale().toString(value()));
    if (m_editsSelection) {
        m_next->hide();
        return;
    }
    const qint64 start = m_session->counterStart();
    // With a start of 5 and a document whose next number is 8, the line reads "Next: 8". If the
    // document says 3, the start wins, both are 5 and the line is hidden.
    const qint64 next = std::max(m_session->document().nextCounterNumber(), start);
    // The placeholder is replaced as plain text, so a translation has to keep "%lld" exactly.
    m_next->setText(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Next: %lld"))
                        .replace(QStringLiteral("%lld"), QLocale().toString(next)));
    m_next->setVisible(next != start);
}

void CounterNumber::write(qint64 value)
{
    if (!m_session)
        return;
    if (m_editsSelection)
        m_session->setSelectedCounterNumber(value);
    else
        m_session->setCounterStart(value);
}

void CounterNumber::commitTyped()
{
    bool ok = false;
    // Read in the same default locale that refresh() writes in, so a grouped number such as
    // "1,234" in English is understood again.
    const qint64 typed = QLocale().toLongLong(m_field->text().trimmed(), &ok);
    // Cleared before writing, so that a refresh() set off by the session during the write can
    // already update the field.
    m_field->setModified(false);
    if (ok)
        write(typed);
    // What the session made of it, or the value before an unreadable entry.
    refresh();
}

void CounterNumber::step(int by)
{
    // Counts from the session's number, not from text still being typed. The limits hold for the
    // result: 999 stays at 999 on a step up, and a stored 1500 drops to 999 on a step either way.
    write(std::clamp(value() + by, stepperMinimum, stepperMaximum));
    m_field->setModified(false);
    refresh();
}

} // namespace tarnwick
