#pragma once

#include <type_traits>
#include <variant>

namespace quivel {

namespace internal {
template <class T, class Variant>
struct is_alternative_of : std::false_type {};
template <class T, class... Ts>
struct is_alternative_of<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
}  // namespace internal

/// Holds when `T` is exactly one of the alternatives of `Variant`. Constrains the converting
/// constructors of the tagged-variant structs so that only a named alternative converts, never a
/// text or number that one of them happens to be constructible from.
template <class T, class Variant>
concept AlternativeOf = internal::is_alternative_of<T, Variant>::value;

}  // namespace quivel
