#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/RawEnum.h"

#include <variant>

namespace tarnwick {

// A command to the pins (floating capture windows).
class PinCommand {
public:
    struct Pin {
        CaptureItem item;
        bool operator==(const Pin&) const = default;
    };
    struct PinLast {
        bool operator==(const PinLast&) const = default;
    };
    struct CloseAll {
        bool operator==(const CloseAll&) const = default;
    };
    // Click-through pins take mouse clicks again.
    struct UnlockAll {
        bool operator==(const UnlockAll&) const = default;
    };
    using Payload = std::variant<Pin, PinLast, CloseAll, UnlockAll>;
    // In Payload order.
    enum class Kind { pin, pinLast, closeAll, unlockAll };

    static PinCommand pin(CaptureItem item) { return PinCommand(Pin{std::move(item)}); }
    static PinCommand pinLast() { return PinCommand(PinLast{}); }
    static PinCommand closeAll() { return PinCommand(CloseAll{}); }
    static PinCommand unlockAll() { return PinCommand(UnlockAll{}); }

    Kind kind() const { return Kind(m_payload.index()); }
    // The case's payload, or null when this is another case.
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_payload); }
    const Payload& payload() const { return m_payload; }
    // For logs: the case name only, never the payload.
    QString caseName() const;

    friend bool operator==(const PinCommand&, const PinCommand&) = default;

private:
    explicit PinCommand(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

template <>
struct EnumTraits<PinCommand::Kind> {
    static constexpr std::array cases{
        std::pair{PinCommand::Kind::pin, std::string_view("pin")},
        std::pair{PinCommand::Kind::pinLast, std::string_view("pinLast")},
        std::pair{PinCommand::Kind::closeAll, std::string_view("closeAll")},
        std::pair{PinCommand::Kind::unlockAll, std::string_view("unlockAll")},
    };
};

size_t qHash(const PinCommand& command, size_t seed = 0);

} // namespace tarnwick
