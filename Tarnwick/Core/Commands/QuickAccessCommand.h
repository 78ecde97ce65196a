/*
 * Describes one command to the thumbnail cards as a value, a variant whose index is also the kind.
 * It is built by a static factory and usually travels inside an AppAction's QuickAccess payload,
 * whose equality and hash rely on the ones declared here.
 */
#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/RawEnum.h"

#include <variant>

namespace tarnwick {

// A command to the thumbnail cards.
class QuickAccessCommand {
public:
    struct CloseAll {
        bool operator==(const CloseAll&) const = default;
    };
    struct SaveAll {
        bool operator==(const SaveAll&) const = default;
    };
    // Brings back the most recently closed card.
    struct RestoreLast {
        bool operator==(const RestoreLast&) const = default;
    };
    struct ToggleVisibility {
        bool operator==(const ToggleVisibility&) const = default;
    };
    // The one case with data: two Show commands are equal when their items are.
    struct Show {
        CaptureItem item;
        bool operator==(const Show&) const = default;
    };
    using Payload = std::variant<CloseAll, SaveAll, RestoreLast, ToggleVisibility, Show>;
    // In Payload order.
    enum class Kind { closeAll, saveAll, restoreLast, toggleVisibility, show };

    static QuickAccessCommand closeAll() { return QuickAccessCommand(CloseAll{}); }
    static QuickAccessCommand saveAll() { return QuickAccessCommand(SaveAll{}); }
    static QuickAccessCommand restoreLast() { return QuickAccessCommand(RestoreLast{}); }
    static QuickAccessCommand toggleVisibility() { return QuickAccessCommand(ToggleVisibility{}); }
    // By value and moved, so a caller that passes a temporary avoids a copy of the item.
    static QuickAccessCommand show(CaptureItem item) { return QuickAccessCommand(Show{std::move(item)}); }

    // Relies on Kind and Payload having the same order: Show is the fifth alternative, index 4,
    // and so is Kind::show.
    Kind kind() const { return Kind(m_payload.index()); }
    // The case's payload, or null when this is another case.
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_payload); }
    const Payload& payload() const { return m_payload; }
    // For logs: the case name only, never the payload.
    QString caseName() const;

    friend bool operator==(const QuickAccessCommand&, const QuickAccessCommand&) = default;

private:
    // Private, so a command comes from one of the factories.
    explicit QuickAccessCommand(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

template <>
struct EnumTraits<QuickAccessCommand::Kind> {
    // Needs one pair per Payload alternative; the source file checks the count at compile time.
    static constexpr std::array cases{
        std::pair{QuickAccessCommand::Kind::closeAll, std::string_view("closeAll")},
        std::pair{QuickAccessCommand::Kind::saveAll, std::string_view("saveAll")},
        std::pair{QuickAccessCommand::Kind::restoreLast, std::string_view("restoreLast")},
        std::pair{QuickAccessCommand::Kind::toggleVisibility, std::string_view("toggleVisibility")},
        std::pair{QuickAccessCommand::Kind::show, std::string_view("show")},
    };
};

size_t qHash(const QuickAccessCommand& command, size_t seed = 0);

} // namespace tarnwick
