#pragma once

#include <QString>

namespace kestrin {

// Why a check or a download gave nothing to install. Every kind has a message for the user.
struct UpdateError {
    enum class Kind {
        insecureAddress, // not HTTPS (plain HTTP only to this machine), also after a redirect
        tooManyRedirects,
        network,
        timedOut,
        tooLarge,
        unreadableFeed,
        missingSignature,
        badSignature,
        notSaved,
    };

    Kind kind = Kind::network;
    // What the log gets besides the kind: the address, Qt's error text.
    QString detail;

    bool operator==(const UpdateError&) const = default;

    QString message() const;
    // "network: Connection refused", for log lines.
    QString describe() const;
};

} // namespace kestrin
