/*
 * Styles existing controls in place: a line edit through its properties and a style sheet, other
 * controls through an overlay widget.
 */
#include "KestrinKit/KestrinSettingsUI/FieldDressing.h"

#include "KestrinKit/KestrinSettingsUI/ControlOutline.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QLineEdit>

namespace kestrin {

void settingsField(QLineEdit* field)
{
    field->setFrame(false);
    field->setFont(SettingsStyle::font(13));
    field->setFixedHeight(26);
    // The colour goes into the style sheet as plain numbers, so it stays as the palette had it at
    // this call.
    const QColor fill = SettingsStyle::fieldFill(field->palette());
    field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(%1, %2, %3, %4); border: none;"
                                        " border-radius: 7px; padding: 0 8px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha()));
}

void outlinedControl(QWidget* control)
{
    // The control is the outline's parent and deletes it, so no pointer is kept.
    new ControlOutline(control);
}

} // namespace kestrin
