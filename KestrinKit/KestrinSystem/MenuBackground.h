#pragma once

class QMenu;

namespace kestrin::MenuBackground {

// Keeps the menu (and the submenus it has when it shows) readable where no compositor runs.
// A style may make menus translucent for soft corners; without a compositor what it leaves
// transparent shows black, so there the menu paints its own opaque background. Under a
// compositor the style's look stays. The menu owns what this adds to it.
void keepOpaque(QMenu& menu);

} // namespace kestrin::MenuBackground
