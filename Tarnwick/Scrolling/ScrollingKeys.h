#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>

namespace tarnwick {

// What the keys do during a scrolling capture, from raw key events of any window: Return
// and Enter finish, Escape cancels, Ctrl+C (Ctrl alone) copies and finishes. Keeps which
// modifier keys are down.
class ScrollingKeys {
public:
    enum class Action { finish, cancel, copyAndFinish };

    // keysyms: the key's keysyms in the server's order (KeyboardMap).
    std::optional<Action> press(std::uint32_t keycode, std::span<const std::uint32_t> keysyms);
    void release(std::uint32_t keycode);

private:
    enum class Modifier { control, other };
    static std::optional<Modifier> modifier(std::span<const std::uint32_t> keysyms);

    std::set<std::uint32_t> m_control;
    std::set<std::uint32_t> m_others;
};

} // namespace tarnwick
