/*
 * Sets a wrapped label's font to size 11 and its text to the colour the caller passes.
 */
#include "KestrinKit/KestrinSettingsUI/RowHint.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

namespace kestrin {

RowHint::RowHint(const QString& text, const QColor& color, QWidget* parent)
    : WrappedLabel(text, parent)
{
    setFont(SettingsStyle::font(11));
    SettingsStyle::setTextColor(this, color);
}

} // namespace kestrin
