/*
 * Lays out one row of crop controls whose handlers write straight to the session, and fills that
 * row again from the session. No crop or ratio is kept here: the session's signals lead through
 * scheduleSync() to sync(), which reads both back. The constructor calls sync() itself once
 * everything is wired, so the bar is right before any signal arrives. The session is held weakly,
 * and each handler and sync() do nothing once it is gone.
 */
#include "Tarnwick/Editor/Styles/PictureBars/CropBar.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/Popover/Caption.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tarnwick {

namespace {

QPushButton* button(const char* title, QWidget* parent)
{
    auto* made = new QPushButton(editorText(title), parent);
    // The canvas keeps the keyboard: Return and Escape stay the crop's.
    made->setFocusPolicy(Qt::NoFocus);
    // In a dialog a push button is auto-default and can be pressed by Return even without the
    // focus, so refusing the focus is not enough.
    made->setAutoDefault(false);
    return made;
}

} // namespace

CropBar::CropBar(EditorSession& session, QWidget* parent) : QWidget(parent), m_session(&session)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    // The layout holds the bar at its size hint, so it grows and shrinks with the size text
    // without anyone resizing it.
    row->setSizeConstraint(QLayout::SetFixedSize);

    m_size = new QLabel(this);
    m_size->setFont(Caption::digits(m_size->font()));
    QPalette secondary = m_size->palette();
    QColor text = secondary.color(QPalette::WindowText);
    text.setAlphaF(0.55f);
    secondary.setColor(QPalette::WindowText, text);
    m_size->setPalette(secondary);
    row->addWidget(m_size, 0, Qt::AlignVCenter);

    m_ratio = new QComboBox(this);
    m_ratio->setFocusPolicy(Qt::NoFocus);
    m_ratio->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const QString proportions = editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Proportions"));
    m_ratio->setToolTip(proportions);
    m_ratio->setAccessibleName(proportions);
    // Each entry carries its enum value as data. The handler and sync() go by that value and not
    // by the row's position.
    for (const CropRatio ratio : allCases<CropRatio>())
        m_ratio->addItem(cropRatios::title(ratio), int(ratio));
    // activated comes only from a choice by the user, not from setCurrentIndex() in sync(), so
    // showing a ratio never sets it again.
    connect(m_ratio, &QComboBox::activated, this, [this](int index) {
        if (m_session)
            m_session->setCropRatio(CropRatio(m_ratio->itemData(index).toInt()));
    });
    row->addWidget(m_ratio, 0, Qt::AlignVCenter);

    m_reset = button(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Reset"), this);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->resetCrop();
    });
    m_cancel = button(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->cancelCrop();
    });
    m_crop = button(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Crop"), this);
    // The prominent one: the accent as its face.
    QPalette prominent = m_crop->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    m_crop->setPalette(prominent);
    connect(m_crop, &QPushButton::clicked, this, [this] {
        // Leaving the crop tool applies the crop.
        if (m_session && m_session->tool() == EditorTool::crop)
            m_session->setTool(EditorTool::select);
    });
    for (QPushButton* each : {m_reset, m_cancel, m_crop})
        row->addWidget(each, 0, Qt::AlignVCenter);

    // One loop can serve these signals because their member pointers have the same type;
    // toolChanged is overloaded and needs qOverload to name the one without arguments.
    for (const auto signal : {&EditorSession::pendingCropChanged, &EditorSession::cropRatioChanged,
                              &EditorSession::documentChanged, &EditorSession::revisionChanged})
        connect(&session, signal, this, &CropBar::scheduleSync);
    connect(&session, qOverload<>(&EditorSession::toolChanged), this, &CropBar::scheduleSync);
    sync();
}

// Without a pending crop the rectangle starts at 0, 0 and spans the image, so a 1440 × 900 image
// reads "1440 × 900 px". QString::number() adds no group separators, whatever the locale.
QString CropBar::sizeText(const std::optional<Rect>& pendingCrop, const Size& imageSize)
{
    const Rect rect = pendingCrop.value_or(Rect(0, 0, imageSize.width, imageSize.height));
    const QRect whole = pixelRects::integral(rect);
    return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "%1 × %2 px"))
        .arg(QString::number(whole.width()), QString::number(whole.height()));
}

void CropBar::scheduleSync()
{
    m_sync.request();
}

void CropBar::sync()
{
    if (!m_session)
        return;
    m_size->setText(sizeText(m_session->pendingCrop(), m_session->document().imageSize));
    // A ratio that is not in the list gives index -1, which leaves the box with no current entry.
    m_ratio->setCurrentIndex(m_ratio->findData(int(m_session->cropRatio())));
}

void CropBar::paintEvent(QPaintEvent*)
{
    GlassGroup::paintPlate(*this, height() / 2.0, GlassGroup::Plate::solid);
}

} // namespace tarnwick
