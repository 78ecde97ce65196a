#pragma once

#include <QString>

#include <optional>
#include <system_error>

namespace kestrin {

// An error of the system or a library in the form the log shows it: a domain and a code,
// with at most one underlying error ("QFileDevice#4 (generic#28)").
struct PlatformError {
    struct Underlying {
        QString domain;
        qint64 code = 0;
        bool operator==(const Underlying&) const = default;
    };

    QString domain;
    qint64 code = 0;
    std::optional<Underlying> underlying;

    bool operator==(const PlatformError&) const = default;

    // The category's name is the domain ("generic", "system").
    static PlatformError from(const std::error_code& code);
};

} // namespace kestrin
