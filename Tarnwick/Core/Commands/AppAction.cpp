/*
 * Hashes an action in two steps, first the case index and then the payload through a hashPayload
 * overload, and gives the case name for logs.
 */
#include "Tarnwick/Core/Commands/AppAction.h"

namespace tarnwick {

// Compares counts only, so a swapped order still compiles.
static_assert(std::variant_size_v<AppAction::Payload> == EnumTraits<AppAction::Kind>::cases.size());

namespace {

size_t hashPayload(const AppAction::Capture& p, size_t seed)
{
    return qHash(p.then, qHash(p.mode, seed));
}

size_t hashPayload(const AppAction::Record& p, size_t seed)
{
    return qHash(p.mode, seed);
}

size_t hashPayload(const AppAction::RecognizeText& p, size_t seed)
{
    return qHash(p.item, seed);
}

// recording, pin, quickAccess and editor: the sub-command.
template <typename T>
    requires requires(const T& p) { p.command; }
// Being constrained, this template wins over the general one below.
size_t hashPayload(const T& p, size_t seed)
{
    return qHash(p.command, seed);
}

// The payload-free cases: the case index alone tells them apart.
template <typename T>
size_t hashPayload(const T&, size_t seed)
{
    // quit and relaunch still differ, as indexes 16 and 15 went into the seed earlier.
    return seed;
}

} // namespace

QString AppAction::caseName() const
{
    return rawValue(kind());
}

size_t qHash(const AppAction& action, size_t seed)
{
    seed = ::qHash(action.payload().index(), seed);
    return std::visit([seed](const auto& payload) { return hashPayload(payload, seed); }, action.payload());
}

} // namespace tarnwick
