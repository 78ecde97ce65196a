#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnwick {

// Enumerations whose cases have a fixed text (stored in JSON, shown in logs) specialise
// EnumTraits with `cases`: every case, in declaration order, with its raw text.
//
//   template <> struct EnumTraits<CaptureSound> {
//       static constexpr std::array cases{std::pair{CaptureSound::pop, std::string_view("pop")}, ...};
//   };
template <typename E>
struct EnumTraits;

template <typename E>
constexpr auto allCases()
{
    constexpr auto& table = EnumTraits<E>::cases;
    std::array<E, table.size()> result{};
    for (std::size_t i = 0; i < table.size(); ++i)
        result[i] = table[i].first;
    return result;
}

template <typename E>
constexpr std::string_view rawText(E value)
{
    for (const auto& [item, text] : EnumTraits<E>::cases) {
        if (item == value)
            return text;
    }
    return {};
}

template <typename E>
QString rawValue(E value)
{
    const std::string_view text = rawText(value);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Exact, case-sensitive match of a raw text; nothing for any other text.
template <typename E>
std::optional<E> fromRawValue(QStringView text)
{
    for (const auto& [item, raw] : EnumTraits<E>::cases) {
        if (text == QLatin1StringView(raw.data(), qsizetype(raw.size())))
            return item;
    }
    return std::nullopt;
}

template <typename E>
constexpr std::size_t caseIndex(E value)
{
    constexpr auto& table = EnumTraits<E>::cases;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].first == value)
            return i;
    }
    return table.size();
}

// Lets raw-valued enumerations key QHash and QSet.
template <typename E>
    requires requires { EnumTraits<E>::cases; }
size_t qHash(E value, size_t seed = 0)
{
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}

} // namespace tarnwick
