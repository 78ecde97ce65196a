/*
 * Builds the editor's widgets once and afterwards only mirrors the model and the settings into
 * them. User input goes the other way: play commands straight to the model, saving and compression
 * setup through the actions given by the window's owner. Each sync method reads the current state
 * afresh, so it can be run at any time and serves both the first fill and every later change
 * signal. Everything but the busy panel sits in one content widget, which is disabled as a whole
 * while a save runs.
 */
#include "Tarnwick/VideoEditor/VideoEditorView.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"
#include "Tarnwick/VideoEditor/MoviePlaying.h"
#include "Tarnwick/VideoEditor/PlayerView.h"
#include "Tarnwick/VideoEditor/SaveModeMenu.h"
#include "Tarnwick/VideoEditor/SaveSettingsTexts.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"
#include "Tarnwick/VideoEditor/VideoTimeline.h"
#include "Tarnwick/VideoEditor/VolumeControl.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarnwick {

namespace {

// Digits of equal width keep the time labels from shifting as they count. The style hint lets Qt
// pick another fixed-width font where the named family is missing.
QFont monospacedDigits(QFont font)
{
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

// Rounds to whole tenths first and splits that count with integers, so a carry reaches every part.
// 75.25 s becomes 753 tenths: 1 minute, 15 seconds and 3 tenths, shown as "1:15.3". Negative,
// infinite and NaN input reads "0:00.0".
QString VideoEditorView::format(double seconds)
{
    const double value = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Halves away from zero; a time too long to count in tenths stops at the largest count.
    const double tenthsExact = std::round(value * 10);
    // The limit is tested before the cast, because converting a double outside the integer's range
    // is undefined in C++.
    const qint64 t = tenthsExact < 9e15 ? qint64(tenthsExact) : qint64(9e15);
    const qint64 tenths = t % 10;
    const qint64 secondsPart = t / 10 - (t / 600) * 60;
    // 36000 tenths are one hour. The choice rests on the rounded count, so 3599.96 s shows as
    // "1:00:00.0" and not as sixty minutes.
    if (t < 36000)
        return QString::asprintf("%lld:%02lld.%lld", t / 600, secondsPart, tenths);
    const qint64 hours = t / 36000;
    // t / 600 counts all minutes, so the hours are taken out again: 4500 s are 45000 tenths, 75
    // minutes in all, shown as "1:15:00.0".
    return QString::asprintf("%lld:%02lld:%02lld.%lld", hours, t / 600 - hours * 60, secondsPart, tenths);
}

VideoEditorView::VideoEditorView(VideoEditorModel& model, SettingsStore& settings, VideoEditorActions actions,
                                 QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(settings), m_actions(std::move(actions)),
      m_content(new QWidget(this))
{
    setObjectName(QStringLiteral("videoEditorView"));
    setMinimumSize(680, 420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The tool row: volume, save mode, Save.
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(8, 6, 14, 6);
    tools->setSpacing(0);
    // The stretch comes first and pushes the tools to the right edge.
    tools->addStretch();
    m_volume = new VolumeControl(model, m_content);
    tools->addWidget(m_volume);
    tools->addSpacing(12);
    // Whether the action is set is tested when the menu calls, so a view made without actions
    // still works.
    m_saveMode = new SaveModeMenu(settings, [this] {
        if (m_actions.setUpCompression)
            m_actions.setUpCompression();
    }, m_content);
    tools->addWidget(m_saveMode);
    tools->addSpacing(12);
    m_save = new QPushButton(videoEditorText("Save"), m_content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: rgb(56,56,56); color: white; border-radius: 6px;"
                                         " padding: 4px 14px; } QPushButton:disabled { color: #999; }"));
    tools->addWidget(m_save);
    stack->addLayout(tools);

    // The control bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 10, 14, 10);
    bar->setSpacing(10);
    m_play = new QToolButton(m_content);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setFixedSize(30, 30);
    m_play->setAutoRaise(true);
    m_play->setStyleSheet(QStringLiteral("QToolButton { border-radius: 15px; background: rgba(127,127,127,40); }"));
    m_position = new QLabel(m_content);
    m_position->setObjectName(QStringLiteral("positionText"));
    m_length = new QLabel(m_content);
    m_length->setObjectName(QStringLiteral("lengthText"));
    // The minimum width keeps the timeline between the two labels from changing size while the
    // text is short.
    for (QLabel* label : {m_position, m_length}) {
        label->setFont(monospacedDigits(label->font()));
        label->setMinimumWidth(52);
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    m_position->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_length->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timeline = new VideoTimeline(model, m_content);
    // These controls take no keyboard focus by click or Tab, which leaves Space to the play
    // shortcut below.
    for (QWidget* button : {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_save),
                            static_cast<QWidget*>(m_saveMode)})
        button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_play);
    bar->addWidget(m_position);
    // The timeline alone has a stretch factor and takes the width the other controls leave; the
    // movie does the same with the height further down.
    bar->addWidget(m_timeline, 1);
    bar->addWidget(m_length);
    stack->addLayout(bar);
    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);
    m_player = new PlayerView(model.player(), m_content);
    stack->addWidget(m_player, 1);

    // The busy panel, over the middle while a save runs.
    m_busy = new QFrame(this);
    m_busy->setObjectName(QStringLiteral("busyPanel"));
    m_busy->setStyleSheet(QStringLiteral("#busyPanel { background: rgba(40,40,40,225); border-radius: 22px; }"
                                         " QLabel { color: white; }"));
    auto* busy = new QVBoxLayout(m_busy);
    busy->setContentsMargins(24, 24, 24, 24);
    busy->setSpacing(10);
    auto* spinner = new QProgressBar(m_busy);
    // An empty range makes QProgressBar show a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto* saving = new QLabel(videoEditorText("Saving the video…"), m_busy);
    QFont headline = saving->font();
    headline.setWeight(QFont::DemiBold);
    saving->setFont(headline);
    busy->addWidget(spinner);
    busy->addWidget(saving);
    m_busy->hide();

    // Space and Ctrl+S belong to the content: disabled with it while saving.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), m_content);
    // With the window context the key works wherever the focus is in this window, not just on the
    // content widget.
    space->setContext(Qt::WindowShortcut);
    auto* saveKey = new QShortcut(QKeySequence::Save, m_content);
    saveKey->setContext(Qt::WindowShortcut);
    // Button, key and player click share these two handlers. Both test the content's state
    // themselves, so nothing starts a second save or resumes playback while one is running.
    const auto save = [this] {
        if (m_content->isEnabled() && m_actions.save)
            m_actions.save();
    };
    const auto toggle = [this] {
        if (m_content->isEnabled())
            m_model.togglePlay();
    };
    connect(space, &QShortcut::activated, this, toggle);
    connect(saveKey, &QShortcut::activated, this, save);
    connect(m_play, &QToolButton::clicked, this, toggle);
    connect(m_save, &QPushButton::clicked, this, save);
    connect(m_player, &PlayerView::clicked, this, toggle);

    connect(&model, &VideoEditorModel::isPlayingChanged, this, &VideoEditorView::syncPlay);
    connect(&model, &VideoEditorModel::currentChanged, this, &VideoEditorView::syncTimes);
    connect(&model, &VideoEditorModel::rangeChanged, this, &VideoEditorView::syncTimes);
    connect(&model, &VideoEditorModel::isWorkingChanged, this, &VideoEditorView::syncWorking);
    connect(&settings, &SettingsStore::recordingChanged, this, &VideoEditorView::syncSaveHelp);
    // The signals report later changes only, so the first state is fetched here, once all the
    // widgets exist.
    syncPlay();
    syncTimes();
    syncWorking();
    syncSaveHelp();
}

void VideoEditorView::syncPlay()
{
    const bool playing = m_model.isPlaying();
    m_play->setIcon(SymbolIcon::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                     palette().color(QPalette::ButtonText), SymbolIcon::Weight::medium));
    const QString help = playing ? videoEditorText("Pause") : videoEditorText("Play");
    m_play->setToolTip(help);
    m_play->setAccessibleName(help);
}

void VideoEditorView::syncTimes()
{
    // Times are counted from the start of the kept range: with a range of 10 to 25 s and the
    // playhead at 12.5, the labels read "0:02.5" and "0:15.0".
    m_position->setText(format(m_model.current() - m_model.start()));
    const double length = m_model.end() - m_model.start();
    m_length->setText(format(length > 0 ? length : 0));
}

void VideoEditorView::syncWorking()
{
    const bool working = m_model.isWorking();
    m_content->setEnabled(!working);
    m_busy->setVisible(working);
    if (working) {
        // The size must be settled before the panel is centred with it, and raising puts it above
        // the content.
        m_busy->adjustSize();
        m_busy->raise();
        QRect centred(QPoint(), m_busy->size());
        centred.moveCenter(rect().center());
        m_busy->setGeometry(centred);
    }
}

void VideoEditorView::syncSaveHelp()
{
    m_save->setToolTip(SaveSettingsTexts::summary(m_settings.recording().editorSave));
}

void VideoEditorView::resizeEvent(QResizeEvent*)
{
    // No layout moves the panel, so a resize during a save has to centre it again. A hidden panel
    // can wait, as it is placed whenever it is shown.
    if (m_busy->isVisible())
        syncWorking();
}

} // namespace tarnwick
