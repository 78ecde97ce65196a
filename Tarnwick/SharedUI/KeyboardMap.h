#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace tarnwick {

// The keysyms an X server binds to a key, read afresh on every call so that a change of
// layout shows at once. Main thread.
class KeyboardMap {
public:
    // The keyboard of the display the application's windows are on; answers nothing when
    // the application does not run on X11.
    static KeyboardMap application();
    // Not owned; must outlive the map.
    explicit KeyboardMap(xcb_connection_t* connection) : m_connection(connection) { }

    // The key's keysyms in the server's order: group 1 unshifted and shifted, group 2
    // unshifted and shifted, then the rest. NoSymbol entries are kept. Empty for a keycode
    // the server does not have, or when the server cannot be asked.
    std::vector<std::uint32_t> keysyms(quint32 keycode) const;

private:
    xcb_connection_t* m_connection = nullptr;
};

} // namespace tarnwick
