/*
 * Packs a user command into one value: a variant holds the payload, and its index doubles as the
 * kind. Callers build an action through a static factory, and a receiver branches on kind() or
 * asks as<T>() for the payload it expects. Some payloads wrap a command type of their own, such as
 * PinCommand or EditorCommand, which the receiver unpacks in the same way. Payload, Kind and the
 * EnumTraits table run in parallel, so a new case has to be added to all three at the same
 * position.
 */
#pragma once

#include "Tarnwick/Core/Captures/CaptureFollowUp.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Captures/CaptureMode.h"
#include "Tarnwick/Core/Commands/EditorCommand.h"
#include "Tarnwick/Core/Commands/PinCommand.h"
#include "Tarnwick/Core/Commands/QuickAccessCommand.h"
#include "Tarnwick/Core/RawEnum.h"
#include "Tarnwick/Core/Captures/RecordMode.h"
#include "Tarnwick/Core/Commands/RecordingCommand.h"

#include <variant>

namespace tarnwick {

// Every user command, whatever its source (menu, hot key, window, card, editor), is one
// AppAction handed to the action router. Plain value: compared and hashed over the case
// and its whole payload, so it can key the hot-key table.
class AppAction {
public:
    // Both fields take part in equality: an area capture with the standard follow-up and one that
    // ends in a pin are different actions, and so different keys.
    struct Capture {
        CaptureMode mode;
        CaptureFollowUp then;
        bool operator==(const Capture&) const = default;
    };
    // While a recording runs, the router stops it instead.
    struct Record {
        RecordMode mode;
        bool operator==(const Record&) const = default;
    };
    // Unlike Record, which carries a mode, this wraps a RecordingCommand.
    struct Recording {
        RecordingCommand command;
        bool operator==(const Recording&) const = default;
    };
    // Two levels: this case marks the action as a pin command, and the PinCommand inside has its
    // own kind and payload.
    struct Pin {
        PinCommand command;
        bool operator==(const Pin&) const = default;
    };
    // The user picks an image file.
    struct RecognizeTextFromFile {
        bool operator==(const RecognizeTextFromFile&) const = default;
    };
    // Carries the capture to read, whereas RecognizeTextFromFile has no payload because the file
    // is still to be picked.
    struct RecognizeText {
        CaptureItem item;
        bool operator==(const RecognizeText&) const = default;
    };
    struct QuickAccess {
        QuickAccessCommand command;
        bool operator==(const QuickAccess&) const = default;
    };
    // The EditorCommand inside may itself carry a capture or a file URL, and both count when
    // actions are compared.
    struct Editor {
        EditorCommand command;
        bool operator==(const Editor&) const = default;
    };
    // Opens with no section chosen.
    struct OpenSettings {
        bool operator==(const OpenSettings&) const = default;
    };
    struct OpenHistory {
        bool operator==(const OpenHistory&) const = default;
    };
    // Covers the desktop icons, or uncovers them.
    struct ToggleDesktopIcons {
        bool operator==(const ToggleDesktopIcons&) const = default;
    };
    // Has no data, like the other empty cases. They are separate types so that the variant can
    // tell them apart by index.
    struct ShowOnboarding {
        bool operator==(const ShowOnboarding&) const = default;
    };
    // Starts the tour again from its first step.
    struct RestartOnboarding {
        bool operator==(const RestartOnboarding&) const = default;
    };
    struct ShowWhatsNew {
        bool operator==(const ShowWhatsNew&) const = default;
    };
    struct CheckForUpdates {
        bool operator==(const CheckForUpdates&) const = default;
    };
    struct Relaunch {
        bool operator==(const Relaunch&) const = default;
    };
    struct Quit {
        bool operator==(const Quit&) const = default;
    };

    using Payload = std::variant<Capture, Record, Recording, Pin, RecognizeTextFromFile, RecognizeText, QuickAccess,
                                 Editor, OpenSettings, OpenHistory, ToggleDesktopIcons, ShowOnboarding,
                                 RestartOnboarding, ShowWhatsNew, CheckForUpdates, Relaunch, Quit>;
    // In Payload order.
    enum class Kind {
        // Values come from position, starting at 0 for Capture. Giving an enumerator an explicit
        // value would break the cast in kind().
        capture,
        record,
        recording,
        pin,
        recognizeTextFromFile,
        recognizeText,
        quickAccess,
        editor,
        openSettings,
        openHistory,
        toggleDesktopIcons,
        showOnboarding,
        restartOnboarding,
        showWhatsNew,
        checkForUpdates,
        relaunch,
        // Value 16, the index of Quit as the seventeenth Payload alternative.
        quit,
    };

    // The factories are the way to make an action from outside, since the constructor is private.
    // Each one names the struct it wraps, so the variant alternative is never left to implicit
    // conversion.
    static AppAction capture(CaptureMode mode, CaptureFollowUp then) { return AppAction(Capture{mode, then}); }
    static AppAction record(RecordMode mode) { return AppAction(Record{mode}); }
    static AppAction recording(RecordingCommand command) { return AppAction(Recording{command}); }
    // Taken by value and moved on, because a PinCommand can hold a whole CaptureItem.
    static AppAction pin(PinCommand command) { return AppAction(Pin{std::move(command)}); }
    static AppAction recognizeTextFromFile() { return AppAction(RecognizeTextFromFile{}); }
    static AppAction recognizeText(CaptureItem item) { return AppAction(RecognizeText{std::move(item)}); }
    static AppAction quickAccess(QuickAccessCommand command) { return AppAction(QuickAccess{std::move(command)}); }
    static AppAction editor(EditorCommand command) { return AppAction(Editor{std::move(command)}); }
    static AppAction openSettings() { return AppAction(OpenSettings{}); }
    static AppAction openHistory() { return AppAction(OpenHistory{}); }
    static AppAction toggleDesktopIcons() { return AppAction(ToggleDesktopIcons{}); }
    static AppAction showOnboarding() { return AppAction(ShowOnboarding{}); }
    static AppAction restartOnboarding() { return AppAction(RestartOnboarding{}); }
    static AppAction showWhatsNew() { return AppAction(ShowWhatsNew{}); }
    static AppAction checkForUpdates() { return AppAction(CheckForUpdates{}); }
    static AppAction relaunch() { return AppAction(Relaunch{}); }
    static AppAction quit() { return AppAction(Quit{}); }

    // A plain cast from the variant index. An action built by pin() holds index 3 and so gives
    // Kind::pin; if Kind and Payload were ordered differently, this would return the wrong kind
    // without any error.
    Kind kind() const { return Kind(m_payload.index()); }
    // The case's payload, or null when this is another case.
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_payload); }
    // A reference into this action, valid as long as the action lives and is not assigned to.
    const Payload& payload() const { return m_payload; }
    // For logs ("Action: capture"): the case name only, never the payload.
    QString caseName() const;

    // Variant equality checks the index first and then the payload, so two quit() actions are
    // equal while quit() and relaunch() are not, although both payloads are empty.
    friend bool operator==(const AppAction&, const AppAction&) = default;

private:
    // Private and without a default counterpart, so an action cannot exist without a chosen case.
    explicit AppAction(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

// Specialized at namespace scope after the class, because Kind is nested in it and must be
// complete here.
template <>
struct EnumTraits<AppAction::Kind> {
    // The number of pairs is checked against Payload by a static_assert in the source file, but a
    // pair with the wrong text would pass it.
    static constexpr std::array cases{
        std::pair{AppAction::Kind::capture, std::string_view("capture")},
        std::pair{AppAction::Kind::record, std::string_view("record")},
        std::pair{AppAction::Kind::recording, std::string_view("recording")},
        std::pair{AppAction::Kind::pin, std::string_view("pin")},
        std::pair{AppAction::Kind::recognizeTextFromFile, std::string_view("recognizeTextFromFile")},
        std::pair{AppAction::Kind::recognizeText, std::string_view("recognizeText")},
        std::pair{AppAction::Kind::quickAccess, std::string_view("quickAccess")},
        std::pair{AppAction::Kind::editor, std::string_view("editor")},
        std::pair{AppAction::Kind::openSettings, std::string_view("openSettings")},
        std::pair{AppAction::Kind::openHistory, std::string_view("openHistory")},
        std::pair{AppAction::Kind::toggleDesktopIcons, std::string_view("toggleDesktopIcons")},
        std::pair{AppAction::Kind::showOnboarding, std::string_view("showOnboarding")},
        std::pair{AppAction::Kind::restartOnboarding, std::string_view("restartOnboarding")},
        std::pair{AppAction::Kind::showWhatsNew, std::string_view("showWhatsNew")},
        std::pair{AppAction::Kind::checkForUpdates, std::string_view("checkForUpdates")},
        std::pair{AppAction::Kind::relaunch, std::string_view("relaunch")},
        std::pair{AppAction::Kind::quit, std::string_view("quit")},
    };
};

// Has to agree with operator==: equal actions must give equal hashes, or lookups in a QHash or
// QSet would miss. A field added to a payload should be added to its hash too.
size_t qHash(const AppAction& action, size_t seed = 0);

} // namespace tarnwick
