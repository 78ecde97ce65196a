#pragma once

#include <QMenu>

#include <memory>

namespace tarnwick {

class PinWindow;

// The context menu of a pin, built anew on every request so that its check marks show the
// state of that moment.
namespace PinMenu {

std::unique_ptr<QMenu> make(PinWindow& window);

} // namespace PinMenu

} // namespace tarnwick
