#pragma once

class QLineEdit;
class QWidget;

namespace kestrin {

// Dresses a single-line field the kit's way: no bezel, 13-pixel text inset 8 on both
// sides, 26 pixels high, on the field fill with corners of 7.
void settingsField(QLineEdit* field);

// Draws a 1-pixel outline (text colour at 15 %) with corners of 6 inside the control's
// edge, over it; the control itself is unchanged.
void outlinedControl(QWidget* control);

} // namespace kestrin
