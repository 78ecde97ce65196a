/*
 * Lays out the recording controls in one row and keeps them in step with a RecordingStatus. The
 * status's signals lead to showPhase(), showTime() and showMicrophone(), which read the current
 * values from it; clicks go the other way, as commands through the Perform callback. The bar
 * changes no status itself. When its content needs another width it adjusts its size first and
 * then emits resized(), so that its owner can read the new size.
 */
#include "Tarnwick/Recording/Bar/RecordingBar.h"

#include "Tarnwick/Recording/Bar/MicrophoneMeter.h"
#include "Tarnwick/Recording/Bar/PulsingDot.h"
#include "Tarnwick/Recording/Bar/StopButton.h"
#include "Tarnwick/Recording/CircleButton.h"
#include "Tarnwick/Recording/RecordingStatus.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/RecordingTexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tarnwick {

// The status is held through a QPointer, so it may be destroyed before the bar; the show functions
// then return without doing anything.
RecordingBar::RecordingBar(const RecordingStatus& status, Perform perform, int margin, QWidget* parent)
    : QWidget(parent), m_status(&status), m_perform(std::move(perform)), m_margin(margin)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(4);
    row->setContentsMargins(margin + 6, margin + 5, margin + 6, margin + 5);
    // The layout holds the bar at its size hint, so its size follows the content and cannot be set
    // from outside.
    row->setSizeConstraint(QLayout::SetFixedSize);

    m_dot = new PulsingDot(this);
    row->addSpacing(6);
    row->addWidget(m_dot);

    m_time = new QLabel(this);
    m_time->setFont(RecordingStyle::font(14, QFont::Medium));
    // Short times share one width, so the widgets after them do not shift as digits change.
    m_time->setMinimumWidth(44);
    QPalette palette = m_time->palette();
    palette.setColor(QPalette::WindowText, RecordingStyle::primary());
    m_time->setPalette(palette);
    row->addSpacing(4);
    row->addWidget(m_time);

    m_meter = new MicrophoneMeter(this);
    row->addWidget(m_meter);
    row->addSpacing(4);

    // This lambda refers to the constructor's locals and is used only within it; the click handler
    // lives on and therefore copies the command.
    auto button = [&](const QString& symbol, const char* title, RecordingCommand command) {
        auto* made = new CircleButton(symbol, RecordingTexts::text(title), this);
        connect(made, &QAbstractButton::clicked, this, [this, command] {
            // Calling an empty std::function would throw.
            if (m_perform)
                m_perform(command);
        });
        row->addWidget(made);
        return made;
    };
    m_pause = button(QStringLiteral("pause.fill"), "Pause", RecordingCommand::pauseOrResume);
    m_restart = button(QStringLiteral("arrow.counterclockwise"), "Restart", RecordingCommand::restart);
    m_discard = button(QStringLiteral("trash"), "Discard", RecordingCommand::cancel);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(1, 18);
    divider->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 40);"));
    row->addSpacing(2);
    row->addWidget(divider);
    row->addSpacing(2);

    m_stop = new StopButton(this);
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_perform)
            m_perform(RecordingCommand::stop);
    });
    row->addWidget(m_stop);

    connect(&status, &RecordingStatus::phaseChanged, this, &RecordingBar::showPhase);
    connect(&status, &RecordingStatus::elapsedChanged, this, &RecordingBar::showTime);
    connect(&status, &RecordingStatus::microphoneLevelChanged, this, &RecordingBar::showMicrophone);
    connect(&status, &RecordingStatus::microphoneSilentChanged, this, &RecordingBar::showMicrophone);
    // The signals tell only of changes, so the first state is filled in by hand.
    showPhase();
    showTime();
    showMicrophone();
}

void RecordingBar::showPhase()
{
    if (!m_status)
        return;
    // Every phase other than paused shows the moving dot and Pause.
    const bool paused = m_status->phase() == RecordingPhase::paused;
    m_dot->setPaused(paused);
    m_pause->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pause->setTitle(paused ? RecordingTexts::text("Resume") : RecordingTexts::text("Pause"));
}

void RecordingBar::showTime()
{
    if (!m_status)
        return;
    const QString text = m_status->elapsedText();
    if (text == m_time->text())
        return;
    // Taken before the text changes, as the hint follows the text.
    const int before = m_time->sizeHint().width();
    m_time->setText(text);
    // Past an hour the time needs more room: the panel grows with it.
    if (m_time->sizeHint().width() > std::max(before, m_time->width())) {
        adjustSize();
        emit resized();
    }
}

void RecordingBar::showMicrophone()
{
    if (!m_status)
        return;
    // No level means there is no microphone to show, which is different from a level of 0.
    const std::optional<float> level = m_status->microphoneLevel();
    const bool shown = level.has_value();
    if (shown)
        m_meter->show(*level, m_status->microphoneSilent());
    // isHidden() is the meter's own flag. isVisible() stays false until the window is shown, so
    // every level before that would count as a change.
    if (shown != !m_meter->isHidden()) {
        m_meter->setVisible(shown);
        adjustSize();
        emit resized();
    }
}

void RecordingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The capsule leaves the margin free on each side; a margin of 0 leaves no room for a shadow.
    RecordingStyle::paintCapsule(painter, QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin),
                                 m_margin > 0);
}

} // namespace tarnwick
