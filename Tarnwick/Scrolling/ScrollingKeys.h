#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>

namespace tarnwick {

// What the keys do during a scrolling capture, from raw key events of any window: Escape
// cancels and Ctrl+C (Ctrl alone) copies and finishes wherever the keyboard is; Return and
// Enter finish only while a window of ours has it, since in the page they belong to the
// page (a search field). Keeps which modifier keys are down.
class ScrollingKeys {
public:
    enum class Action { finish, cancel, copyAndFinish };

    // keysyms: the key's keysyms in the server's order (KeyboardMap); keyboardIsOurs is
    // asked only for the keys that need it.
    std::optional<Action> press(std::uint32_t keycode, std::span<const std::uint32_t> keysyms,
                                const std::function<bool()>& keyboardIsOurs);
    void release(std::uint32_t keycode);

private:
    enum class Modifier { control, other };
    static std::optional<Modifier> modifier(std::span<const std::uint32_t> keysyms);

    std::set<std::uint32_t> m_control;
    std::set<std::uint32_t> m_others;
};

} // namespace tarnwick
