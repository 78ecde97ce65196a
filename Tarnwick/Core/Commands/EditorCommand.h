#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QUrl>

#include <optional>
#include <variant>

namespace tarnwick {

// A command to the editor; opening a recording goes to the video editor.
class EditorCommand {
public:
    struct Open {
        CaptureItem item;
        bool operator==(const Open&) const = default;
    };
    struct OpenLast {
        bool operator==(const OpenLast&) const = default;
    };
    // The image on the clipboard.
    struct OpenClipboard {
        bool operator==(const OpenClipboard&) const = default;
    };
    // An image or a project file; without a URL the user picks the file.
    struct OpenFile {
        std::optional<QUrl> url;
        bool operator==(const OpenFile&) const = default;
    };
    using Payload = std::variant<Open, OpenLast, OpenClipboard, OpenFile>;
    // In Payload order.
    enum class Kind { open, openLast, openClipboard, openFile };

    static EditorCommand open(CaptureItem item) { return EditorCommand(Open{std::move(item)}); }
    static EditorCommand openLast() { return EditorCommand(OpenLast{}); }
    static EditorCommand openClipboard() { return EditorCommand(OpenClipboard{}); }
    static EditorCommand openFile(std::optional<QUrl> url = std::nullopt) { return EditorCommand(OpenFile{std::move(url)}); }

    Kind kind() const { return Kind(m_payload.index()); }
    // The case's payload, or null when this is another case.
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_payload); }
    const Payload& payload() const { return m_payload; }
    // For logs: the case name only, never the payload.
    QString caseName() const;

    friend bool operator==(const EditorCommand&, const EditorCommand&) = default;

private:
    explicit EditorCommand(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

template <>
struct EnumTraits<EditorCommand::Kind> {
    static constexpr std::array cases{
        std::pair{EditorCommand::Kind::open, std::string_view("open")},
        std::pair{EditorCommand::Kind::openLast, std::string_view("openLast")},
        std::pair{EditorCommand::Kind::openClipboard, std::string_view("openClipboard")},
        std::pair{EditorCommand::Kind::openFile, std::string_view("openFile")},
    };
};

size_t qHash(const EditorCommand& command, size_t seed = 0);

} // namespace tarnwick
