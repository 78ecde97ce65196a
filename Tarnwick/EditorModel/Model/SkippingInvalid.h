#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace tarnwick {

// The lenient reading of one list element: the element when it can be read, else nothing,
// with the reason dropped. A list read this way keeps every element it can, so one bad
// mark never costs the rest of a document.
template <typename T>
struct SkippingInvalid {
    std::optional<T> value;

    static SkippingInvalid fromJson(const QJsonValue& json)
    {
        auto read = T::fromJson(json);
        if (!read)
            return {std::nullopt};
        return {std::move(read).value()};
    }

    // The readable elements in their stored order; `skipped` counts the others.
    static QList<T> readList(const QJsonArray& array, qsizetype* skipped = nullptr)
    {
        QList<T> list;
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (auto read = fromJson(element).value)
                list.append(std::move(*read));
            else if (skipped)
                ++*skipped;
        }
        return list;
    }
};

} // namespace tarnwick
