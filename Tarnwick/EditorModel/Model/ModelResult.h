#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace tarnwick {

// Why a value of the annotation model could not be read or written.
struct ModelError {
    QString description;

    friend bool operator==(const ModelError&, const ModelError&) = default;
};

// A value of the annotation model, or the error that prevented it.
template <typename T>
class ModelResult {
public:
    ModelResult(T value) : m_content(std::in_place_index<0>, std::move(value)) { }
    ModelResult(ModelError error) : m_content(std::in_place_index<1>, std::move(error)) { }

    bool hasValue() const { return m_content.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& value() const& { return std::get<0>(m_content); }
    T& value() & { return std::get<0>(m_content); }
    T&& value() && { return std::get<0>(std::move(m_content)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // Only when !hasValue().
    const ModelError& error() const { return std::get<1>(m_content); }

private:
    std::variant<T, ModelError> m_content;
};

} // namespace tarnwick

// Declares `name` from a ModelResult expression, or returns the expression's error from the
// enclosing function (whose result type must take a ModelError).
#define TARNWICK_TRY(name, expression)                                                                            \
    auto name##Read = (expression);                                                                                \
    if (!name##Read)                                                                                               \
        return name##Read.error();                                                                                 \
    auto name = std::move(name##Read).value()
