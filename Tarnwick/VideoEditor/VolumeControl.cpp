/*
 * Ties the sound switch, gain slider and percentage to the model in a loop: the controls only
 * write to the model, and its change signals lead back to sync(), which sets all of them from what
 * the model then holds. A gain change passes through gainChanged() first, which pulls values near
 * 100 % onto it.
 */
#include "Tarnwick/VideoEditor/VolumeControl.h"

#include "Tarnwick/Platform/Media/VideoEdit.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace tarnwick {

VolumeControl::VolumeControl(VideoEditorModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_switch(new QToolButton(this)), m_slider(new QSlider(Qt::Horizontal, this)),
      m_percent(new QLabel(this))
{
    setObjectName(QStringLiteral("volumeControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_switch->setObjectName(QStringLiteral("soundSwitch"));
    m_switch->setAutoRaise(true);
    m_switch->setFixedWidth(26);
    m_slider->setObjectName(QStringLiteral("gainSlider"));
    m_slider->setRange(0, int(std::lround(VideoEdit::maxGain * stepsPerUnit)));
    m_slider->setFixedWidth(110);
    m_percent->setObjectName(QStringLiteral("gainPercent"));
    m_percent->setMinimumWidth(46);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = m_percent->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    m_percent->setFont(digits);
    row->addWidget(m_switch);
    row->addWidget(m_slider);
    row->addWidget(m_percent);
    // Must be in place before the first sync(), which casts the widget's effect to this type and
    // sets its opacity.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));

    connect(m_switch, &QToolButton::clicked, this, [this] { m_model.setIncludesAudio(!m_model.includesAudio()); });
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_model.setGain(double(value) / stepsPerUnit); });
    connect(&model, &VideoEditorModel::gainChanged, this, &VolumeControl::gainChanged);
    connect(&model, &VideoEditorModel::includesAudioChanged, this, &VolumeControl::sync);
    connect(&model, &VideoEditorModel::hasAudioChanged, this, &VolumeControl::sync);
    sync();
}

void VolumeControl::gainChanged()
{
    const double gain = m_model.gain();
    // Slider step 1030 gives 1.03, which becomes 1; 1040 is 0.04 away and stays. The display is
    // left to the change signal that follows, and the test against 1 keeps a gain already there
    // from being set again.
    if (gain != 1 && std::abs(gain - 1) < snapDistance) {
        m_model.setGain(1);
        return;
    }
    sync();
}

void VolumeControl::sync()
{
    const bool sound = m_model.hasAudio();
    const bool kept = m_model.includesAudio();
    m_switch->setIcon(SymbolIcon::icon(kept ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash"),
                                       palette().color(QPalette::PlaceholderText)));
    const QString switchHelp = kept ? videoEditorText("Remove the sound") : videoEditorText("Keep the sound");
    m_switch->setToolTip(switchHelp);
    m_switch->setAccessibleName(switchHelp);
    {
        // Unblocked, the slider would write its rounded step back to the model: a gain of 0.1234
        // shows as step 123 and would become 0.123.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(m_model.gain() * stepsPerUnit)));
    }
    // Only the slider follows the switch, so the switch stays usable to bring the sound back; a
    // recording without sound disables the whole row below.
    m_slider->setEnabled(kept);
    m_percent->setText(QString::number(std::lround(m_model.gain() * 100)) + QStringLiteral(" %"));
    setEnabled(sound);
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(sound ? 1.0 : 0.4);
    setToolTip(sound ? videoEditorText("Above 100 % is heard in the saved video; the preview plays at most 100 %")
                     : videoEditorText("This recording has no sound"));
}

} // namespace tarnwick
