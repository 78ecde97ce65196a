/*
 * Hashes an editor command by case index and then by the item or URL it carries, and names its
 * case for logs.
 */
#include "Tarnwick/Core/Commands/EditorCommand.h"

#include "Tarnwick/Core/OptionalHash.h"

namespace tarnwick {

static_assert(std::variant_size_v<EditorCommand::Payload> == EnumTraits<EditorCommand::Kind>::cases.size());

QString EditorCommand::caseName() const
{
    return rawValue(kind());
}

size_t qHash(const EditorCommand& command, size_t seed)
{
    seed = ::qHash(command.payload().index(), seed);
    if (const auto* open = command.as<EditorCommand::Open>())
        return qHash(open->item, seed);
    // openFile() without a URL still has to hash, hence the optional helper.
    if (const auto* file = command.as<EditorCommand::OpenFile>())
        return hashOptional(file->url, seed);
    return seed;
}

} // namespace tarnwick
