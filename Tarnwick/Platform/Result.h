/*
 * Carries either a value or an error out of an operation that can fail; the variant's index tells
 * which, and reading the side not held throws std::bad_variant_access.
 */
#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"

#include <utility>
#include <variant>

namespace tarnwick {

// A value or the error that prevented it.
template <typename T, typename E>
class Result {
public:
    Result(T value) : m_content(std::in_place_index<0>, std::move(value)) { }
    Result(E error) : m_content(std::in_place_index<1>, std::move(error)) { }

    bool hasValue() const { return m_content.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& value() const& { return std::get<0>(m_content); }
    T& value() & { return std::get<0>(m_content); }
    // Lets a caller move the value out of an expiring result; hasValue() stays true afterwards,
    // since the index does not change.
    T&& value() && { return std::get<0>(std::move(m_content)); }
    const T* operator->() const { return &value(); }

    // Only when !hasValue().
    const E& error() const { return std::get<1>(m_content); }

private:
    std::variant<T, E> m_content;
};

template <typename T>
using CaptureResult = Result<T, CaptureError>;

} // namespace tarnwick
