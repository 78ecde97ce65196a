/*
 * Hashes a pin command and names its case for logs.
 */
#include "Tarnwick/Core/Commands/PinCommand.h"

namespace tarnwick {

static_assert(std::variant_size_v<PinCommand::Payload> == EnumTraits<PinCommand::Kind>::cases.size());

QString PinCommand::caseName() const
{
    return rawValue(kind());
}

size_t qHash(const PinCommand& command, size_t seed)
{
    seed = ::qHash(command.payload().index(), seed);
    // The other cases carry no data, so their index is enough to separate them.
    if (const auto* pin = command.as<PinCommand::Pin>())
        return qHash(pin->item, seed);
    return seed;
}

} // namespace tarnwick
