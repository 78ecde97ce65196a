/*
 * Carries one failure as a value that can be compared, hashed and passed around. The variant holds
 * one struct per case, and its index is the only record of which case it is: kind() casts that
 * index to the enum, and caseName() looks the enum up in the text table. Callers build an error
 * through the static functions, then branch on kind() or ask as<T>() for the details. Payload,
 * Kind and the text table therefore have to grow together.
 */
#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QString>

#include <variant>

namespace tarnwick {

// Why a capture, storage or recording step failed. Holds no wording for users: each
// feature words its own messages.
class CaptureError {
public:
    // Empty, since the case itself says everything. The comparison is still needed: the variant's
    // own equality, and through it that of CaptureError, requires one from every alternative.
    struct PermissionDenied {
        bool operator==(const PermissionDenied&) const = default;
    };
    struct DisplayNotFound {
        bool operator==(const DisplayNotFound&) const = default;
    };
    struct WindowNotFound {
        bool operator==(const WindowNotFound&) const = default;
    };
    // Cropping, rendering or converting pixels.
    struct ProcessingFailed {
        bool operator==(const ProcessingFailed&) const = default;
    };
    struct EncodingFailed {
        bool operator==(const EncodingFailed&) const = default;
    };
    // Any write failure other than the named ones; the system's description.
    struct WriteFailed {
        // Part of equality and of the hash, so two write failures with different descriptions are
        // different errors. Compare kind() to ask only whether a write failed.
        QString description;
        bool operator==(const WriteFailed&) const = default;
    };
    struct WriteNotPermitted {
        bool operator==(const WriteNotPermitted&) const = default;
    };
    struct DiskFull {
        bool operator==(const DiskFull&) const = default;
    };
    struct SaveFolderMissing {
        bool operator==(const SaveFolderMissing&) const = default;
    };
    struct CaptureFailed {
        // Same text as in a WriteFailed does not make the two equal, as the variant compares its
        // index before its contents.
        QString description;
        bool operator==(const CaptureFailed&) const = default;
    };

    using Payload = std::variant<PermissionDenied, DisplayNotFound, WindowNotFound, ProcessingFailed, EncodingFailed,
                                 WriteFailed, WriteNotPermitted, DiskFull, SaveFolderMissing, CaptureFailed>;
    // In Payload order.
    enum class Kind {
        // Values must stay implicit and start at 0, because kind() casts the variant index
        // straight to this enum: a WriteFailed payload sits at index 5, and writeFailed is 5.
        permissionDenied,
        displayNotFound,
        windowNotFound,
        processingFailed,
        encodingFailed,
        writeFailed,
        writeNotPermitted,
        diskFull,
        saveFolderMissing,
        captureFailed,
    };

    // These functions are the way to make an error from outside, as the constructor is private.
    // Only writeFailed and captureFailed take a text; it is passed by value and moved into the
    // payload.
    static CaptureError permissionDenied() { return CaptureError(PermissionDenied{}); }
    static CaptureError displayNotFound() { return CaptureError(DisplayNotFound{}); }
    static CaptureError windowNotFound() { return CaptureError(WindowNotFound{}); }
    static CaptureError processingFailed() { return CaptureError(ProcessingFailed{}); }
    static CaptureError encodingFailed() { return CaptureError(EncodingFailed{}); }
    static CaptureError writeFailed(QString description) { return CaptureError(WriteFailed{std::move(description)}); }
    static CaptureError writeNotPermitted() { return CaptureError(WriteNotPermitted{}); }
    static CaptureError diskFull() { return CaptureError(DiskFull{}); }
    static CaptureError saveFolderMissing() { return CaptureError(SaveFolderMissing{}); }
    static CaptureError captureFailed(QString description) { return CaptureError(CaptureFailed{std::move(description)}); }

    Kind kind() const { return Kind(m_payload.index()); }
    // The case's payload, or null when this is another case.
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_payload); }
    const Payload& payload() const { return m_payload; }
    QString caseName() const;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;

private:
    // Explicit and private, so a bare payload struct never turns into an error by implicit
    // conversion.
    explicit CaptureError(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

template <>
struct EnumTraits<CaptureError::Kind> {
    // Looked up by enum value for caseName(). A new kind needs a row here as well as a payload
    // type, or the static_assert in CaptureError.cpp stops the build.
    static constexpr std::array cases{
        std::pair{CaptureError::Kind::permissionDenied, std::string_view("permissionDenied")},
        std::pair{CaptureError::Kind::displayNotFound, std::string_view("displayNotFound")},
        std::pair{CaptureError::Kind::windowNotFound, std::string_view("windowNotFound")},
        std::pair{CaptureError::Kind::processingFailed, std::string_view("processingFailed")},
        std::pair{CaptureError::Kind::encodingFailed, std::string_view("encodingFailed")},
        std::pair{CaptureError::Kind::writeFailed, std::string_view("writeFailed")},
        std::pair{CaptureError::Kind::writeNotPermitted, std::string_view("writeNotPermitted")},
        std::pair{CaptureError::Kind::diskFull, std::string_view("diskFull")},
        std::pair{CaptureError::Kind::saveFolderMissing, std::string_view("saveFolderMissing")},
        std::pair{CaptureError::Kind::captureFailed, std::string_view("captureFailed")},
    };
};

size_t qHash(const CaptureError& error, size_t seed = 0);

} // namespace tarnwick
