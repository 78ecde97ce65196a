/*
 * Hashes a thumbnail command and names its case for logs.
 */
#include "Tarnwick/Core/Commands/QuickAccessCommand.h"

namespace tarnwick {

static_assert(std::variant_size_v<QuickAccessCommand::Payload>
              == EnumTraits<QuickAccessCommand::Kind>::cases.size());

QString QuickAccessCommand::caseName() const
{
    return rawValue(kind());
}

size_t qHash(const QuickAccessCommand& command, size_t seed)
{
    seed = ::qHash(command.payload().index(), seed);
    // Show alone carries an item; for the rest the index in the seed is the whole hash.
    if (const auto* show = command.as<QuickAccessCommand::Show>())
        return qHash(show->item, seed);
    return seed;
}

} // namespace tarnwick
