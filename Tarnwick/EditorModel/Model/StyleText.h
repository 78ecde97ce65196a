#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QJsonValue>

#include <optional>

namespace tarnwick {

// Style enumerations specialise StyleTraits with the case that any unknown text reads as
// (`fallback`) and the texts of older versions with the case each reads as (`olderTexts`).
template <typename E>
struct StyleTraits;

// A stored style value: its raw text as a JSON string.
template <typename E>
QJsonValue styleJson(E value)
{
    return rawValue(value);
}

// The lenient reading of a stored style: any string gives a case (an exact case text, an
// older text, else the fallback); only a value that is not a string gives nothing.
template <typename E>
std::optional<E> readStyle(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (const auto exact = fromRawValue<E>(text))
        return exact;
    for (const auto& [older, item] : StyleTraits<E>::olderTexts) {
        if (text == QLatin1StringView(older.data(), qsizetype(older.size())))
            return item;
    }
    return StyleTraits<E>::fallback;
}

} // namespace tarnwick
