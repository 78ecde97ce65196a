/*
 * Lays out a settings row: a column of labels, a gap that can grow, then the control. The parts
 * are put together once in the constructor, and the layouts make them, the control passed in
 * included, children of the row. The title's text lives in its label and is read back from there.
 */
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"

#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrin {

SettingRow::SettingRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> warning,
                       QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_labels(new QWidget)
    , m_title(new WrappedLabel(title))
    , m_control(control)
{
    setMinimumHeight(SettingsStyle::rowMinimumHeight);
    m_title->setFont(SettingsStyle::font(13));

    auto* lines = new QVBoxLayout(m_labels);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(m_title);
    // Presence decides, not content: an empty string still adds a hint to the column, while
    // nullopt adds none and leaves subtitleHint() null.
    if (subtitle) {
        m_subtitle = new RowHint(*subtitle, SettingsStyle::secondary(palette()));
        lines->addWidget(m_subtitle);
    }
    if (warning) {
        m_warning = new RowHint(*warning, SettingsStyle::warning());
        lines->addWidget(m_warning);
    }
    m_labels->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SettingsStyle::rowPadding);
    // The gap is one spacer of 16 + 12 + 16 at least: a box layout puts no spacing beside a
    // spacer item.
    layout->setSpacing(0);
    layout->addWidget(m_labels, 1, Qt::AlignVCenter);
    layout->addSpacerItem(
        new QSpacerItem(spacing + minimumGap + spacing, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    // A null control is allowed; the labels and the gap remain.
    if (m_control)
        layout->addWidget(m_control, 0, Qt::AlignVCenter);
}

QString SettingRow::title() const
{
    return m_title->text();
}

} // namespace kestrin
