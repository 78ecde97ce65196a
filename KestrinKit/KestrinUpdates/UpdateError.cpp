/*
 * Turns an update failure into two texts: a translated sentence for the user and a line for the
 * log. The sentence depends on the kind alone, so the technical detail reaches only the log line.
 * Both switches list the kinds one by one, and a new kind needs an entry in each.
 */
#include "KestrinKit/KestrinUpdates/UpdateError.h"

#include "KestrinKit/KestrinUpdates/UpdatesText.h"

#include <QCoreApplication>

namespace kestrin {

namespace {

QString kindName(UpdateError::Kind kind)
{
    // Without a default label, a compiler that warns about switches can point out a kind that has
    // no name here.
    switch (kind) {
    case UpdateError::Kind::insecureAddress:
        return QStringLiteral("insecureAddress");
    case UpdateError::Kind::tooManyRedirects:
        return QStringLiteral("tooManyRedirects");
    case UpdateError::Kind::network:
        return QStringLiteral("network");
    case UpdateError::Kind::timedOut:
        return QStringLiteral("timedOut");
    case UpdateError::Kind::tooLarge:
        return QStringLiteral("tooLarge");
    case UpdateError::Kind::unreadableFeed:
        return QStringLiteral("unreadableFeed");
    case UpdateError::Kind::missingSignature:
        return QStringLiteral("missingSignature");
    case UpdateError::Kind::badSignature:
        return QStringLiteral("badSignature");
    case UpdateError::Kind::notSaved:
        return QStringLiteral("notSaved");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("unknown");
}

} // namespace

QString UpdateError::message() const
{
    switch (kind) {
    case Kind::insecureAddress:
        return updatesText("The update server is not reached over a secure connection (HTTPS), so nothing was downloaded.");
    case Kind::tooManyRedirects:
        return updatesText("The update server sent the request on too many times.");
    // Also stands for an HTTP status other than 200 and for a network module that could not be
    // opened; the detail keeps them apart in the log.
    case Kind::network:
        return updatesText("The update server could not be reached. Check the network connection and try again later.");
    case Kind::timedOut:
        return updatesText("The update server did not answer in time. Try again later.");
    // Covers a size announced in the headers as well as one reached while reading.
    case Kind::tooLarge:
        return updatesText("The update server sent more data than an update can be, so it was not accepted.");
    case Kind::unreadableFeed:
        return updatesText("The list of updates could not be read.");
    case Kind::missingSignature:
        return updatesText("The update is not signed, so it was not accepted.");
    case Kind::badSignature:
        return updatesText("The downloaded update does not carry a valid signature, so it was discarded.");
    case Kind::notSaved:
        return updatesText("The downloaded update could not be saved.");
    }
    return {};
}

QString UpdateError::describe() const
{
    // A kind without detail stands alone, as in "timedOut", with no trailing colon.
    return detail.isEmpty() ? kindName(kind) : kindName(kind) + QStringLiteral(": ") + detail;
}

} // namespace kestrin
