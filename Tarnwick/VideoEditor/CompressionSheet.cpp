/*
 * Builds the sheet's controls from a copy of the given settings and keeps that copy in step with
 * them. A change in a control writes its field to the copy and then calls changed(), which renders
 * the size estimate anew. "Done" sends the copy out with compression turned on and closes the
 * sheet; "Cancel" closes it without sending.
 */
#include "Tarnwick/VideoEditor/CompressionSheet.h"

#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/VideoEditor/SaveSettingsTexts.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// Looks the key up in the "Quillmere" context. A key without a translation comes back unchanged,
// so names such as "H.264" and "MP4" can do without one.
QString appText(const char* key)
{
    return QCoreApplication::translate("Quillmere", key);
}

// T has to be the type the items were filled with: qint64 for the heights, int for quality and
// format. A value that matches no item leaves the selection as it was.
template <typename T>
void select(QComboBox* box, const T& value)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).value<T>() == value)
            box->setCurrentIndex(i);
    }
}

} // namespace

CompressionSheet::CompressionSheet(const VideoSaveSettings& options, QSize pixelSize, double length, QWidget* parent)
    : QDialog(parent), m_options(options), m_pixelSize(pixelSize), m_length(length), m_codec(new QButtonGroup(this)),
      m_resolution(new QComboBox(this)), m_quality(new QComboBox(this)), m_format(new QComboBox(this)),
      m_estimate(new QLabel(this)), m_cancel(new QPushButton(videoEditorText("Cancel"), this)),
      m_done(new QPushButton(videoEditorText("Done"), this))
{
    setObjectName(QStringLiteral("compressionSheet"));
    setWindowTitle(videoEditorText("Compression"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    auto* title = new QLabel(videoEditorText("Compression"), this);
    QFont heading = title->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    heading.setWeight(QFont::DemiBold);
    title->setFont(heading);
    stack->addWidget(title);

    auto* form = new QFormLayout;
    auto* codecs = new QHBoxLayout;
    codecs->setSpacing(0);
    for (const auto& [name, codec] : {std::pair{"H.264", RecordingCodec::h264}, std::pair{"HEVC", RecordingCodec::hevc}}) {
        auto* button = new QPushButton(appText(name), this);
        button->setCheckable(true);
        // Clicked, an auto-default button would take Return from "Done".
        button->setAutoDefault(false);
        button->setChecked(m_options.codec == codec);
        // The codec's number serves as the button's id, which idClicked hands back to be cast to
        // the codec. The group is exclusive by default, so checking one button releases the other.
        m_codec->addButton(button, int(codec));
        codecs->addWidget(button);
    }
    codecs->addStretch();
    form->addRow(videoEditorText("Codec"), codecs);
    for (const qint64 height : RecordingSettings::maxHeightChoices)
        m_resolution->addItem(SaveSettingsTexts::heightLabel(height), QVariant::fromValue(height));
    select(m_resolution, m_options.maxHeight);
    form->addRow(videoEditorText("Resolution"), m_resolution);
    m_quality->addItem(videoEditorText("Standard"), QVariant::fromValue(int(RecordingQuality::standard)));
    m_quality->addItem(videoEditorText("High"), QVariant::fromValue(int(RecordingQuality::high)));
    m_quality->addItem(videoEditorText("Maximum"), QVariant::fromValue(int(RecordingQuality::maximum)));
    select(m_quality, int(m_options.quality));
    form->addRow(videoEditorText("Quality"), m_quality);
    // -1 stands for "no format set", so the numbers of the real formats must not be negative.
    m_format->addItem(videoEditorText("Like the recording"), QVariant::fromValue(-1));
    m_format->addItem(appText("MP4"), QVariant::fromValue(int(RecordingFileFormat::mp4)));
    m_format->addItem(appText("MOV"), QVariant::fromValue(int(RecordingFileFormat::mov)));
    select(m_format, m_options.format ? int(*m_options.format) : -1);
    form->addRow(videoEditorText("New file format"), m_format);
    stack->addLayout(form);

    m_estimate->setObjectName(QStringLiteral("sizeEstimate"));
    m_estimate->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(m_estimate);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    m_cancel->setAutoDefault(false);
    stack->addLayout(buttons);

    // Connected only after the boxes are filled and preselected; earlier, addItem() and select()
    // would fire currentIndexChanged and overwrite the given settings with whatever was current at
    // that moment.
    connect(m_codec, &QButtonGroup::idClicked, this, [this](int id) {
        m_options.codec = RecordingCodec(id);
        changed();
    });
    connect(m_resolution, &QComboBox::currentIndexChanged, this, [this] {
        m_options.maxHeight = m_resolution->currentData().value<qint64>();
        changed();
    });
    connect(m_quality, &QComboBox::currentIndexChanged, this, [this] {
        m_options.quality = RecordingQuality(m_quality->currentData().toInt());
        changed();
    });
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        const int chosen = m_format->currentData().toInt();
        // Reverses the mapping used to fill the box: -1 becomes an empty optional, anything else
        // the format of that number.
        m_options.format = chosen < 0 ? std::nullopt : std::optional(RecordingFileFormat(chosen));
        changed();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, [this] {
        // The flag is set on a copy, so options() keeps the value of `compresses` the sheet was
        // opened with.
        VideoSaveSettings result = m_options;
        result.compresses = true;
        // Emitted before accept(), so directly connected receivers have the settings by the time
        // the dialog reports that it finished.
        emit chosen(result);
        accept();
    });
    // Preselecting fired no handler, so the first estimate has to be asked for here.
    changed();
}

// Reads m_options and not the controls, so a handler must store its new value before calling this.
void CompressionSheet::changed()
{
    m_estimate->setText(SaveSettingsTexts::estimate(m_options, m_pixelSize, m_length));
}

} // namespace tarnwick
